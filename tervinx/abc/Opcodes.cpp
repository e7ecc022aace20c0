#include "tervinx/abc/Opcodes.h"

#include "tervinx/abc/AbcBytes.h"

namespace tervinx {
namespace abc {

namespace {

constexpr OpcodeInfo makeTable(int code)
{
    switch (code) {
#define VIREO_ABC_OPCODE_ROW(c, n, layout, throws, stack) \
    case c:                                                \
        return OpcodeInfo{layout, throws, stack, #n};
        VIREO_ABC_OPCODES(VIREO_ABC_OPCODE_ROW)
#undef VIREO_ABC_OPCODE_ROW
    default:
        return OpcodeInfo{kIllegal, false, 0, nullptr};
    }
}

} // namespace

const OpcodeInfo kOpcodeInfo[256] = {
#define VIREO_ROW(i) makeTable(i)
#define VIREO_ROW8(i) VIREO_ROW(i), VIREO_ROW(i + 1), VIREO_ROW(i + 2), VIREO_ROW(i + 3), VIREO_ROW(i + 4), \
                      VIREO_ROW(i + 5), VIREO_ROW(i + 6), VIREO_ROW(i + 7)
#define VIREO_ROW64(i) VIREO_ROW8(i), VIREO_ROW8(i + 8), VIREO_ROW8(i + 16), VIREO_ROW8(i + 24), \
                       VIREO_ROW8(i + 32), VIREO_ROW8(i + 40), VIREO_ROW8(i + 48), VIREO_ROW8(i + 56)
    VIREO_ROW64(0), VIREO_ROW64(64), VIREO_ROW64(128), VIREO_ROW64(192),
#undef VIREO_ROW64
#undef VIREO_ROW8
#undef VIREO_ROW
};

namespace {

// A u30 operand; false when it runs past end. wide reports bits 30-31.
bool operandU30(const uint8_t*& p, const uint8_t* end, uint32_t* out, bool* wide)
{
    if (!readVar32(p, end, out))
        return false;
    if (*out >= 0x40000000u)
        *wide = true;
    return true;
}

} // namespace

const uint8_t* decodeInstruction(const uint8_t* pc, const uint8_t* end, Instruction& out)
{
    if (pc >= end)
        return nullptr;
    const uint8_t* p = pc + 1;
    out = Instruction{};
    out.opcode = *pc;
    switch (kOpcodeInfo[out.opcode].layout) {
    case kIllegal:
    case kInternal:
    case kNone:
        return p;
    case kU30:
        return operandU30(p, end, &out.a, &out.wideU30) ? p : nullptr;
    case kU30U30:
        return operandU30(p, end, &out.a, &out.wideU30) && operandU30(p, end, &out.b, &out.wideU30) ? p : nullptr;
    case kS24:
        if (end - p < 3)
            return nullptr;
        out.offset = readS24(p);
        return p + 3;
    case kU8:
        if (p >= end)
            return nullptr;
        out.a = *p;
        return p + 1;
    case kDebug: {
        uint32_t reg = 0, extra = 0;
        if (p >= end)
            return nullptr;
        out.b = *p++; // kind
        if (!operandU30(p, end, &out.a, &out.wideU30) || p >= end)
            return nullptr;
        reg = *p++;
        if (!operandU30(p, end, &extra, &out.wideU30))
            return nullptr;
        (void)reg;
        return p;
    }
    case kSwitch: {
        if (end - p < 3)
            return nullptr;
        out.offset = readS24(p);
        p += 3;
        uint32_t n;
        if (!operandU30(p, end, &n, &out.wideU30))
            return nullptr;
        // n + 1 case offsets of three bytes: sized in 64 bits, bounded by
        // the bytes left.
        const uint64_t bytes = (uint64_t(n) + 1) * 3;
        if (bytes > uint64_t(end - p))
            return nullptr;
        out.caseCount = n + 1;
        out.cases = p;
        return p + bytes;
    }
    }
    return nullptr;
}

} // namespace abc
} // namespace tervinx
