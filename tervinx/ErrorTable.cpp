// The VM's own error table: its ids and the texts known for them.
//
// Only the English texts below are known; every other id, and every other
// language, has no text yet and reads as the bare "Error #" message until a
// translation table of the same shape replaces the empty entries.

#include "tervinx/ErrorMessages.h"

#include <array>
#include <cstddef>

namespace tervinx {
namespace ErrorMessages {

// Text index i is the i-th record: the texts are kept in id order.
constexpr ErrorIdRecord kVMErrorIds[kVMErrorCount] = {
    {1000, 0}, {1001, 1}, {1002, 2}, {1003, 3}, {1004, 4}, {1005, 5},
    {1006, 6}, {1007, 7}, {1008, 8}, {1009, 9}, {1010, 10}, {1011, 11},
    {1012, 12}, {1013, 13}, {1014, 14}, {1015, 15}, {1016, 16}, {1017, 17},
    {1018, 18}, {1019, 19}, {1020, 20}, {1021, 21}, {1022, 22}, {1023, 23},
    {1024, 24}, {1025, 25}, {1026, 26}, {1027, 27}, {1028, 28}, {1029, 29},
    {1030, 30}, {1031, 31}, {1032, 32}, {1033, 33}, {1034, 34}, {1035, 35},
    {1037, 36}, {1038, 37}, {1039, 38}, {1040, 39}, {1041, 40}, {1042, 41},
    {1043, 42}, {1044, 43}, {1045, 44}, {1046, 45}, {1047, 46}, {1049, 47},
    {1050, 48}, {1051, 49}, {1052, 50}, {1053, 51}, {1054, 52}, {1056, 53},
    {1057, 54}, {1058, 55}, {1059, 56}, {1060, 57}, {1061, 58}, {1063, 59},
    {1064, 60}, {1065, 61}, {1066, 62}, {1067, 63}, {1068, 64}, {1069, 65},
    {1070, 66}, {1071, 67}, {1072, 68}, {1073, 69}, {1074, 70}, {1075, 71},
    {1076, 72}, {1077, 73}, {1078, 74}, {1079, 75}, {1080, 76}, {1081, 77},
    {1082, 78}, {1083, 79}, {1084, 80}, {1085, 81}, {1086, 82}, {1087, 83},
    {1088, 84}, {1089, 85}, {1090, 86}, {1091, 87}, {1092, 88}, {1093, 89},
    {1094, 90}, {1095, 91}, {1096, 92}, {1097, 93}, {1098, 94}, {1100, 95},
    {1101, 96}, {1102, 97}, {1103, 98}, {1104, 99}, {1107, 100}, {1108, 101},
    {1109, 102}, {1110, 103}, {1111, 104}, {1112, 105}, {1113, 106}, {1114, 107},
    {1115, 108}, {1116, 109}, {1117, 110}, {1118, 111}, {1119, 112}, {1120, 113},
    {1121, 114}, {1122, 115}, {1123, 116}, {1124, 117}, {1125, 118}, {1126, 119},
    {1127, 120}, {1128, 121}, {1129, 122}, {1131, 123}, {1132, 124}, {1500, 125},
    {1501, 126}, {1502, 127}, {1503, 128}, {1504, 129}, {1505, 130}, {1506, 131},
    {1507, 132}, {1508, 133}, {1510, 134}, {2006, 135}, {2007, 136}, {2008, 137},
    {2012, 138}, {2030, 139}, {2058, 140}, {2088, 141}, {2089, 142}, {2090, 143},
    {2091, 144}, {2092, 145}, {2093, 146}, {2105, 147}, {2106, 148}, {2107, 149},
};

#if VIREO_VM_ERROR_TEXTS

namespace {

struct KnownText {
    int32_t id;
    const char* text;
};

constexpr KnownText kEnglishTexts[] = {
    { 1000, "The system is out of memory." },
    { 1006, "%1 is not a function." },
    { 1007, "Instantiation attempted on a non-constructor." },
    { 1009, "Cannot access a property or method of a null object reference." },
    { 1010, "A term is undefined and has no properties." },
    { 1023, "Stack overflow occurred." },
    { 1034, "Type Coercion failed: cannot convert %1 to %2." },
    { 1063, "Argument count mismatch on %1. Expected %2, got %3." },
    { 1065, "Variable %1 is not defined." },
    { 1069, "Property %1 not found on %2 and there is no default value." },
    { 1107, "The ABC data is corrupt, attempt to read out of bounds." },
    { 1115, "%1 is not a constructor." },
    { 1125, "The index %1 is out of range %2." },
    { 1502, "A script has executed for longer than the default timeout period of 15 seconds." },
    { 1503, "A script failed to exit after 30 seconds and was terminated." },
    { 2006, "The supplied index is out of bounds." },
    { 2007, "Parameter %1 must be non-null." },
    { 2008, "Parameter %1 must be one of the accepted values." },
    { 2012, "%1 class cannot be instantiated." },
    { 2030, "End of file was encountered." },
    { 2058, "There was an error decompressing the data." },
    { 2088, "The Proxy class does not implement getProperty. It must be overridden by a subclass." },
};

constexpr std::array<const char*, kLanguageCount * kVMErrorCount> makeTexts()
{
    std::array<const char*, kLanguageCount * kVMErrorCount> texts {};
    for (const KnownText& known : kEnglishTexts) {
        for (const ErrorIdRecord& record : kVMErrorIds) {
            if (record.errorID == known.id)
                texts[size_t(kEnglish * kVMErrorCount + record.textIndex)] = known.text;
        }
    }
    return texts;
}

} // namespace

constexpr std::array<const char*, kLanguageCount * kVMErrorCount> kTexts = makeTexts();

const char* const* vmErrorTexts() { return kTexts.data(); }
bool hasVMErrorTexts() { return true; }

#else

// The plug-in build carries no texts.
const char* const* vmErrorTexts() { return nullptr; }
bool hasVMErrorTexts() { return false; }

#endif

} // namespace ErrorMessages
} // namespace tervinx
