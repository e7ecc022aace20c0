#pragma once

// The ABC format's kind bytes, the error ids its reader and verifier raise,
// and the integer readers shared by the reader, the pool and the verifier.

#include <cstdint>

namespace tervinx {
namespace abc {

// Constant kinds: multiname kinds, namespace kinds and value kinds of
// default values share one byte space.
enum ConstantKind : uint8_t {
    CONSTANT_Utf8 = 0x01,
    CONSTANT_Int = 0x03,
    CONSTANT_UInt = 0x04,
    CONSTANT_PrivateNs = 0x05,
    CONSTANT_Double = 0x06,
    CONSTANT_Qname = 0x07,
    CONSTANT_Namespace = 0x08,
    CONSTANT_Multiname = 0x09,
    CONSTANT_False = 0x0A,
    CONSTANT_True = 0x0B,
    CONSTANT_Null = 0x0C,
    CONSTANT_QnameA = 0x0D,
    CONSTANT_MultinameA = 0x0E,
    CONSTANT_RTQname = 0x0F,
    CONSTANT_RTQnameA = 0x10,
    CONSTANT_RTQnameL = 0x11,
    CONSTANT_RTQnameLA = 0x12,
    CONSTANT_PackageNamespace = 0x16,
    CONSTANT_PackageInternalNs = 0x17,
    CONSTANT_ProtectedNamespace = 0x18,
    CONSTANT_ExplicitNamespace = 0x19,
    CONSTANT_StaticProtectedNs = 0x1A,
    CONSTANT_MultinameL = 0x1B,
    CONSTANT_MultinameLA = 0x1C,
    CONSTANT_TypeName = 0x1D,
};

inline bool isNamespaceKind(uint8_t kind)
{
    return kind == CONSTANT_PrivateNs || kind == CONSTANT_Namespace ||
           (kind >= CONSTANT_PackageNamespace && kind <= CONSTANT_StaticProtectedNs);
}

// Instance flags.
enum : uint8_t {
    CLASS_FLAG_sealed = 0x01,
    CLASS_FLAG_final = 0x02,
    CLASS_FLAG_interface = 0x04,
    CLASS_FLAG_protected = 0x08,
};

// Trait tag attributes (the high four bits of the tag byte).
enum : uint8_t {
    ATTR_final = 0x10,
    ATTR_override = 0x20,
    ATTR_metadata = 0x40,
};

// Verbose categories of the core's flags word that the reader and the
// verifier write under.
constexpr uint32_t kVerboseParse = 0x40000000;
constexpr uint32_t kVerboseVerify = 0x20000000;

// Accepted versions (major << 16 | minor).
constexpr uint32_t kVersion46_16 = 0x002E0010;
constexpr uint32_t kVersion47_12 = 0x002F000C;

// Error ids.
constexpr int32_t kNotImplementedError = 1001;
constexpr int32_t kAmbiguousBindingError = 1008;
constexpr int32_t kClassNotFoundError = 1014;
constexpr int32_t kIllegalVoidError = 1022;
constexpr int32_t kMethodInfoExceedsCountError = 1027;
constexpr int32_t kCpoolIndexRangeError = 1032;
constexpr int32_t kCpoolEntryWrongTypeError = 1033;
constexpr int32_t kNotAnAbcError = 1042;
constexpr int32_t kInvalidCodeLengthError = 1043;
constexpr int32_t kUnsupportedTraitsKindError = 1045;
constexpr int32_t kMethodInfoOrderError = 1046;
constexpr int32_t kClassInfoOrderError = 1059;
constexpr int32_t kClassInfoExceedsCountError = 1060;
constexpr int32_t kIllegalNativeMethodBodyError = 1067;
constexpr int32_t kAlreadyBoundError = 1071;
constexpr int32_t kIllegalNativeMethodError = 1079;
constexpr int32_t kIllegalNamespaceError = 1080;
constexpr int32_t kIllegalDefaultValueError = 1102;
constexpr int32_t kCannotExtendFinalClass = 1103;
constexpr int32_t kCorruptABCError = 1107;
constexpr int32_t kCannotExtendError = 1110;
constexpr int32_t kCannotImplementError = 1111;
constexpr int32_t kDuplicateMethodBodyError = 1121;
constexpr int32_t kIllegalInterfaceMethodBodyError = 1122;

// A u30 from a position the reader has already checked: at most five bytes,
// p moved past it.
inline uint32_t readU30Trusted(const uint8_t*& p)
{
    uint32_t result = p[0];
    if (!(result & 0x80)) {
        p += 1;
        return result;
    }
    result = (result & 0x7F) | (uint32_t(p[1]) << 7);
    if (!(result & 0x4000)) {
        p += 2;
        return result;
    }
    result = (result & 0x3FFF) | (uint32_t(p[2]) << 14);
    if (!(result & 0x200000)) {
        p += 3;
        return result;
    }
    result = (result & 0x1FFFFF) | (uint32_t(p[3]) << 21);
    if (!(result & 0x10000000)) {
        p += 4;
        return result;
    }
    result = (result & 0x0FFFFFFF) | (uint32_t(p[4]) << 28);
    p += 5;
    return result;
}

// The same encoding from [p, end) with every byte checked: false when it
// runs past end (p is then unchanged).
inline bool readVar32(const uint8_t*& p, const uint8_t* end, uint32_t* out)
{
    const uint8_t* q = p;
    uint32_t result = 0;
    for (int shift = 0; shift < 35; shift += 7) {
        if (q >= end)
            return false;
        const uint8_t b = *q++;
        if (shift == 28) {
            result |= uint32_t(b) << 28; // all eight bits, no further byte
            break;
        }
        result |= uint32_t(b & 0x7F) << shift;
        if (!(b & 0x80))
            break;
    }
    p = q;
    *out = result;
    return true;
}

} // namespace abc
} // namespace tervinx
