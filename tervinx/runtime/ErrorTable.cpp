// The VM's own error table: its ids and the texts known for them.
//
// Only English texts are known (ErrorList.h); every other language has no
// text yet and reads as the bare "Error #" message until a translation table
// of the same shape replaces the empty entries.

#include "tervinx/runtime/ErrorMessages.h"

#include <array>
#include <cstddef>

namespace tervinx {
namespace ErrorMessages {

namespace {

constexpr int32_t kIds[kVMErrorCount] = {
#define TERVINX_VM_ERROR_ID(id, text) id,
    TERVINX_VM_ERRORS(TERVINX_VM_ERROR_ID)
#undef TERVINX_VM_ERROR_ID
};

constexpr bool idsAscend()
{
    for (int32_t i = 1; i < kVMErrorCount; i++)
        if (kIds[i] <= kIds[i - 1])
            return false;
    return true;
}
static_assert(idsAscend(), "the error list is in ascending id order");

constexpr int32_t textIndexOf(int32_t id)
{
    for (int32_t i = 0; i < kVMErrorCount; i++)
        if (kIds[i] == id)
            return i;
    return -1;
}

} // namespace

// Text index i is the i-th record: the texts are kept in id order.
constexpr ErrorIdRecord kVMErrorIds[kVMErrorCount] = {
#define TERVINX_VM_ERROR_RECORD(id, text) {id, textIndexOf(id)},
    TERVINX_VM_ERRORS(TERVINX_VM_ERROR_RECORD)
#undef TERVINX_VM_ERROR_RECORD
};

#if VIREO_VM_ERROR_TEXTS

namespace {

constexpr const char* kEnglishTexts[kVMErrorCount] = {
#define TERVINX_VM_ERROR_TEXT(id, text) text,
    TERVINX_VM_ERRORS(TERVINX_VM_ERROR_TEXT)
#undef TERVINX_VM_ERROR_TEXT
};

constexpr std::array<const char*, kLanguageCount * kVMErrorCount> makeTexts()
{
    std::array<const char*, kLanguageCount * kVMErrorCount> texts {};
    for (int32_t i = 0; i < kVMErrorCount; i++)
        texts[size_t(kEnglish * kVMErrorCount + i)] = kEnglishTexts[i];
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
