#include "tervinx/runtime/TextWriter.h"

#include "tervinx/runtime/AvmCore.h"
#include "tervinx/runtime/MethodInfo.h"
#include "tervinx/runtime/Multiname.h"
#include "tervinx/runtime/Namespace.h"
#include "tervinx/runtime/ScriptObject.h"
#include "tervinx/base/NumericUtils.h"
#include "tervinx/runtime/String.h"
#include "tervinx/runtime/Traits.h"
#include "tervinx/runtime/VTable.h"
#include "tervinx/base/UTF8Codec.h"
#include "vxgc/GC.h"
#include "vxgc/VXAlloc.h"

#include <cstring>

namespace tervinx {

// ---- TextBuffer

TextBuffer::~TextBuffer()
{
    if (m_bytes)
        vxFree(m_bytes);
}

void TextBuffer::write(const char* text)
{
    if (text)
        write(text, strlen(text));
}

void TextBuffer::write(const void* bytes, size_t length)
{
    if (length == 0)
        return;
    // A String holds fewer than 2^31 units; text beyond that could never
    // become one, so the buffer stops growing there instead of wrapping.
    constexpr size_t kLimit = 0x7FFFFFFF;
    if (length > kLimit - m_length)
        length = kLimit - m_length;
    if (length == 0)
        return;
    if (m_length + length > m_capacity) {
        size_t capacity = m_capacity ? m_capacity : 64;
        while (capacity < m_length + length)
            capacity = capacity > kLimit / 2 ? kLimit : capacity * 2;
        uint8_t* grown = static_cast<uint8_t*>(vxAlloc(capacity));
        if (m_length)
            memcpy(grown, m_bytes, m_length);
        if (m_bytes)
            vxFree(m_bytes);
        m_bytes = grown;
        m_capacity = capacity;
    }
    memcpy(m_bytes + m_length, bytes, length);
    m_length += length;
}

String* TextBuffer::toString(AvmCore* core) const
{
    if (m_length == 0)
        return core->constant(kstr_empty);
    return core->newStringUTF8(m_bytes, int32_t(m_length));
}

// ---- TextWriter

void TextWriter::emit(const void* bytes, size_t length)
{
    if (collectedStream)
        collectedStream->write(bytes, length);
    else if (plainStream)
        plainStream->write(bytes, length);
}

TextWriter& TextWriter::writeChars(const char* text)
{
    if (text) {
        if (collectedStream)
            collectedStream->write(text);
        else if (plainStream)
            plainStream->write(text);
    }
    return *this;
}

void TextWriter::writeChars(const void* bytes, size_t length)
{
    if (bytes && length)
        emit(bytes, length);
}

TextWriter& TextWriter::writeChar(char c)
{
    if (c != 0)
        emit(&c, 1);
    return *this;
}

TextWriter& TextWriter::writeBoolean(bool b) { return writeChars(b ? "true" : "false"); }

namespace {

// Decimal or lower-case hexadecimal of a 32-bit value through the number
// conversion, into a stack buffer.
struct IntText {
    char buffer[36];
    const char* chars = nullptr;
    int32_t length = 0;

    IntText(uint32_t value, int32_t radix, bool isUnsigned)
    {
        length = sizeof(buffer);
        chars = NumericUtils::convertIntegerToString(int32_t(value), buffer, &length, radix, isUnsigned);
        if (!chars)
            length = 0;
    }
};

// Decimal of a 64-bit magnitude, built backwards on the stack.
void writeDecimal64(TextWriter& writer, uint64_t magnitude, bool negative)
{
    char buffer[24];
    char* const end = buffer + sizeof(buffer);
    char* p = end;
    do {
        *--p = char('0' + magnitude % 10);
        magnitude /= 10;
    } while (magnitude != 0);
    if (negative)
        *--p = '-';
    writer.writeChars(p, size_t(end - p));
}

char upperHexDigit(uint32_t d) { return char(d < 10 ? d + 48 : d + 55); }

// The low count hexadecimal digits of value, upper case, most significant
// first.
void upperHex(uint32_t value, int count, char* out)
{
    for (int i = 0; i < count; i++)
        out[i] = upperHexDigit((value >> (4 * (count - 1 - i))) & 15u);
}

} // namespace

TextWriter& TextWriter::writeUInt(uint32_t value)
{
    IntText text(value, 10, true);
    writeChars(text.chars, size_t(text.length));
    return *this;
}

TextWriter& TextWriter::writeInt(int32_t value)
{
    IntText text(uint32_t(value), 10, false);
    writeChars(text.chars, size_t(text.length));
    return *this;
}

// Values beyond 32 bits come from no user today; they are written in full
// rather than cut to their low word.
TextWriter& TextWriter::writeUInt64(uint64_t value)
{
    writeDecimal64(*this, value, false);
    return *this;
}

TextWriter& TextWriter::writeInt64(int64_t value)
{
    const bool negative = value < 0;
    writeDecimal64(*this, negative ? 0 - uint64_t(value) : uint64_t(value), negative);
    return *this;
}

TextWriter& TextWriter::writeHexInt(uint32_t value)
{
    IntText text(value, 16, true);
    writeChars(text.chars, size_t(text.length));
    return *this;
}

void TextWriter::writeHexByte(uint8_t value)
{
    char text[2];
    upperHex(value, 2, text);
    emit(text, 2);
}

void TextWriter::writeHex16(uint16_t value)
{
    char text[4];
    upperHex(value, 4, text);
    emit(text, 4);
}

void TextWriter::writeHexDigit(uint32_t value)
{
    const char c = upperHexDigit(value & 15u);
    emit(&c, 1);
}

void TextWriter::writeHex32(uint32_t value)
{
    char text[8];
    upperHex(value, 8, text);
    emit(text, 8);
}

TextWriter& TextWriter::writeHex32(const uint32_t* value)
{
    if (value)
        writeHex32(*value);
    return *this;
}

TextWriter& TextWriter::writeCodePoint(uint16_t unit)
{
    if (unit == 0)
        return *this;
    if (unit < 128) {
        const char c = char(unit);
        emit(&c, 1);
        return *this;
    }
    uint8_t bytes[6];
    const int32_t n = Utf8Codec::encodeChar(unit, bytes);
    emit(bytes, size_t(n));
    return *this;
}

TextWriter& TextWriter::writeUTF16(const uint16_t* units, size_t count)
{
    if (units) {
        for (size_t i = 0; i < count; i++)
            writeCodePoint(units[i]);
    }
    return *this;
}

TextWriter& TextWriter::writeString(String* s)
{
    if (!s)
        return writeChars("(null)");
    const int32_t n = s->length();
    if (s->is8Bit() && s->hasAsciiHint()) {
        writeChars(s->chars8(), size_t(n));
        return *this;
    }
    for (int32_t i = 0; i < n; i++)
        writeCodePoint(s->charAt(i));
    return *this;
}

TextWriter& TextWriter::writeDouble(double value)
{
    NumberText text;
    if (!NumericUtils::convertDoubleToString(value, DTOSTR_NORMAL, 15, &text) || text.length <= 0)
        return writeChars("(null)");
    writeChars(text.chars, size_t(text.length));
    return *this;
}

TextWriter& TextWriter::writeNamespace(Namespace* ns)
{
    if (!ns)
        return writeChars("null");
    formatNamespace(*this, ns);
    return *this;
}

TextWriter& TextWriter::writeNamespaceSet(NamespaceSet* set)
{
    if (!set)
        return writeChars("null");
    formatNamespaceSet(*this, set);
    return *this;
}

TextWriter& TextWriter::writeMultiname(const Multiname* name)
{
    if (!name)
        return writeChars("null");
    name->format(*this);
    return *this;
}

TextWriter& TextWriter::writeMethod(const MethodInfo* method)
{
    if (!method)
        return writeChars("null");
    method->print(*this);
    return *this;
}

TextWriter& TextWriter::writeTraits(const Traits* traits)
{
    if (!traits)
        return writeChar('*');
    traits->print(*this);
    return *this;
}

TextWriter& TextWriter::writeObject(const ScriptObject* object)
{
    if (!object)
        return writeChars("null");
    object->debugPrint(*this);
    return *this;
}

TextWriter& TextWriter::writeScopeTypeChain(const ScopeTypeChain* chain)
{
    if (!chain)
        return writeChars("null");
    chain->print(*this);
    return *this;
}

TextWriter& TextWriter::writeScopeChain(const ScopeChain* chain)
{
    if (!chain)
        return writeChars("null");
    writeChars("SC:{");
    for (int32_t i = 0; i < chain->getSize(); i++) {
        if (i > 0)
            writeChar(',');
        writeAtomValue(chain->getScope(i));
    }
    return writeChar('}');
}

void TextWriter::writeAtomValue(Atom a)
{
    if (atomIsNull(a)) {
        writeChars("null");
        return;
    }
    switch (atomKind(a)) {
    case kObjectType:
        writeObject(atomToScriptObject(a));
        break;
    case kStringType:
        writeChar('"');
        writeString(atomToString(a));
        writeChar('"');
        break;
    case kNamespaceType:
        writeNamespace(atomToNamespace(a));
        break;
    case kSpecialType:
        writeChars("undefined");
        break;
    case kBooleanType:
        writeChars(a > 7 ? "true" : "false");
        break;
    case kIntptrType:
        writeInt64(int64_t(atomGetIntptr(a)));
        break;
    case kDoubleType:
        writeDouble(atomGetDouble(a));
        break;
    default:
        break; // tag 0 is never a value
    }
}

void TextWriter::writeFormatted(const char* format, String* a1, String* a2, String* a3)
{
    if (!format)
        return;
    for (const char* p = format; *p; p++) {
        if (*p != '%') {
            emit(p, 1);
            continue;
        }
        const char selector = *++p;
        if (selector == 0)
            return; // a trailing "%" ends the output
        String* arg = selector == '1' ? a1 : selector == '2' ? a2 : selector == '3' ? a3 : nullptr;
        if (arg)
            writeString(arg);
    }
}

} // namespace tervinx
