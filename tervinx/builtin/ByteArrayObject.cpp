#include "tervinx/builtin/ByteArrayObject.h"

#include "tervinx/runtime/AtomConversions.h"
#include "tervinx/runtime/AvmCore.h"
#include "tervinx/runtime/CoreStrings.h"
#include "tervinx/runtime/String.h"
#include "tervinx/runtime/Toplevel.h"
#include "vxgc/VXAlloc.h"

#include <cstring>

namespace tervinx {

namespace {

constexpr uint32_t kAMF0 = 0;
constexpr uint32_t kAMF3 = 3;

// Decodes count UTF-16 units stored in the given byte order.
String* utf16Text(AvmCore* core, const uint8_t* bytes, uint32_t count, bool bigEndian)
{
    uint16_t* units = static_cast<uint16_t*>(vxAllocArray(count ? count : 1, 2, VXgc::kAllocCanFail, true));
    if (!units)
        return nullptr;
    for (uint32_t i = 0; i < count; i++) {
        const uint8_t* p = bytes + 2 * size_t(i);
        units[i] = bigEndian ? uint16_t(p[0] << 8 | p[1]) : uint16_t(p[1] << 8 | p[0]);
    }
    String* s = core->newStringUTF16(units, int32_t(count), false);
    vxFree(units);
    return s;
}

} // namespace

ByteArrayObject::ByteArrayObject(VTable* vtable, ScriptObject* delegate)
    : ScriptObject(vtable, delegate)
    , m_byteArray(vtable->toplevel())
{
}

ByteArrayObject::~ByteArrayObject() = default;

uint64_t ByteArrayObject::bytesUsed() const
{
    return ScriptObject::bytesUsed() + m_byteArray.capacity();
}

bool ByteArrayObject::byteIndex(Atom name, uint32_t* index) const
{
    if (atomIsIntptr(name)) {
        intptr_t i = atomGetIntptr(name);
        if (i < 0 || uint64_t(i) > 0xFFFFFFFEu)
            return false;
        *index = uint32_t(i);
        return true;
    }
    return isStringPtr(name) && atomToString(name)->parseIndex(index);
}

Atom ByteArrayObject::getAtomProperty(Atom name) const
{
    uint32_t i;
    if (byteIndex(name, &i))
        return getUintProperty(i);
    return ScriptObject::getAtomProperty(name);
}

void ByteArrayObject::setAtomProperty(Atom name, Atom value)
{
    uint32_t i;
    if (byteIndex(name, &i))
        setUintProperty(i, value);
    else
        ScriptObject::setAtomProperty(name, value);
}

bool ByteArrayObject::hasAtomProperty(Atom name) const
{
    uint32_t i;
    if (byteIndex(name, &i))
        return hasUintProperty(i);
    return ScriptObject::hasAtomProperty(name);
}

Atom ByteArrayObject::getUintProperty(uint32_t i) const
{
    if (i >= m_byteArray.length())
        return undefinedAtom;
    return intToAtom(core(), m_byteArray.data()[i]);
}

void ByteArrayObject::setUintProperty(uint32_t i, Atom value)
{
    // Converted before the buffer is touched: a valueOf may resize it.
    uint8_t b = uint8_t(integer(value));
    *m_byteArray.writableAt(i) = b;
}

bool ByteArrayObject::hasUintProperty(uint32_t i) const
{
    return i < m_byteArray.length();
}

// ---- natives

void ByteArrayObject::readBytes(ByteArrayObject* bytes, uint32_t offset, uint32_t length)
{
    if (!bytes)
        toplevel()->throwTypeErrorWithName(2007, "bytes");
    m_byteArray.readBytes(bytes->m_byteArray, offset, length);
}

void ByteArrayObject::writeBytes(ByteArrayObject* bytes, uint32_t offset, uint32_t length)
{
    if (!bytes)
        toplevel()->throwTypeErrorWithName(2007, "bytes");
    if (offset > bytes->m_byteArray.length())
        toplevel()->throwRangeError(2006);
    m_byteArray.writeBytes(bytes->m_byteArray, offset, length);
}

void ByteArrayObject::writeBoolean(bool value) { m_byteArray.writeBoolean(value); }
void ByteArrayObject::writeByte(int32_t value) { m_byteArray.writeU8(uint8_t(value)); }
void ByteArrayObject::writeShort(int32_t value) { m_byteArray.writeU16(uint16_t(value)); }
void ByteArrayObject::writeInt(int32_t value) { m_byteArray.writeU32(uint32_t(value)); }
void ByteArrayObject::writeUnsignedInt(uint32_t value) { m_byteArray.writeU32(value); }
void ByteArrayObject::writeFloat(double value) { m_byteArray.writeFloat(float(value)); }
void ByteArrayObject::writeDouble(double value) { m_byteArray.writeDouble(value); }

void ByteArrayObject::writeMultiByte(String* value, String* charSet)
{
    if (!value)
        toplevel()->throwTypeErrorWithName(2007, "value");
    if (!charSet)
        toplevel()->throwTypeErrorWithName(2007, "charSet");
    m_byteArray.writeMultiByte(value, charSet);
}

void ByteArrayObject::writeUTF(String* value)
{
    if (!value)
        toplevel()->throwTypeErrorWithName(2007, "value");
    m_byteArray.writeUTF(value);
}

void ByteArrayObject::writeUTFBytes(String* value)
{
    if (!value)
        toplevel()->throwTypeErrorWithName(2007, "value");
    m_byteArray.writeUTFBytes(value);
}

bool ByteArrayObject::readBoolean() { return m_byteArray.readBoolean(); }
int32_t ByteArrayObject::readByte() { return int8_t(m_byteArray.readU8()); }
uint32_t ByteArrayObject::readUnsignedByte() { return m_byteArray.readU8(); }
int32_t ByteArrayObject::readShort() { return int16_t(m_byteArray.readU16()); }
uint32_t ByteArrayObject::readUnsignedShort() { return m_byteArray.readU16(); }
int32_t ByteArrayObject::readInt() { return int32_t(m_byteArray.readU32()); }
uint32_t ByteArrayObject::readUnsignedInt() { return m_byteArray.readU32(); }
double ByteArrayObject::readFloat() { return m_byteArray.readFloat(); }
double ByteArrayObject::readDouble() { return m_byteArray.readDouble(); }

String* ByteArrayObject::readMultiByte(uint32_t length, String* charSet)
{
    if (!charSet)
        toplevel()->throwTypeErrorWithName(2007, "charSet");
    return m_byteArray.readMultiByte(length, charSet);
}

String* ByteArrayObject::readUTF() { return m_byteArray.readUTF(); }
String* ByteArrayObject::readUTFBytes(uint32_t length) { return m_byteArray.readUTFBytes(length); }
uint32_t ByteArrayObject::get_length() { return m_byteArray.length(); }
void ByteArrayObject::set_length(uint32_t length) { m_byteArray.setLength(length); }
void ByteArrayObject::writeObject(Atom value) { m_byteArray.writeObject(value); }
Atom ByteArrayObject::readObject() { return m_byteArray.readObject(); }

bool ByteArrayObject::isRawAlgorithm(String* algorithm)
{
    if (!algorithm)
        toplevel()->throwTypeErrorWithName(2007, "algorithm");
    if (algorithm->equalsLatin1("deflate"))
        return true;
    if (!algorithm->equalsLatin1("zlib"))
        toplevel()->throwIOError(2058);
    return false;
}

void ByteArrayObject::_compress(String* algorithm)
{
    m_byteArray.compress(isRawAlgorithm(algorithm));
}

void ByteArrayObject::_uncompress(String* algorithm)
{
    m_byteArray.uncompress(isRawAlgorithm(algorithm));
}

String* ByteArrayObject::_toString()
{
    AvmCore* c = core();
    const uint8_t* d = m_byteArray.data();
    uint32_t n = m_byteArray.length();
    if (n > 0x7FFFFFFFu)
        toplevel()->throwMemoryError(1000);
    String* s = nullptr;
    if (n > 2 && d[0] == 0xEF && d[1] == 0xBB && d[2] == 0xBF)
        s = c->newStringUTF8(d + 3, int32_t(n - 3), false);
    else if (n > 2 && d[0] == 0xFE && d[1] == 0xFF)
        s = utf16Text(c, d + 2, (n - 2) / 2, true);
    else if (n > 2 && d[0] == 0xFF && d[1] == 0xFE)
        s = utf16Text(c, d + 2, (n - 2) / 2, false);
    else
        s = n ? c->newStringUTF8(d, int32_t(n), false) : c->constant(kstr_empty);
    if (!s)
        toplevel()->throwMemoryError(1000);
    return s;
}

uint32_t ByteArrayObject::get_bytesAvailable() { return m_byteArray.available(); }
uint32_t ByteArrayObject::get_position() { return m_byteArray.position(); }
void ByteArrayObject::set_position(uint32_t position) { m_byteArray.setPosition(position); }
uint32_t ByteArrayObject::get_objectEncoding() { return m_byteArray.objectEncoding; }

void ByteArrayObject::set_objectEncoding(uint32_t encoding)
{
    if (encoding != kAMF0 && encoding != kAMF3)
        toplevel()->throwArgumentError(2008, "objectEncoding");
    m_byteArray.objectEncoding = encoding;
}

String* ByteArrayObject::get_endian()
{
    return core()->constant(m_byteArray.endian == DataIOBase::kLittleEndian ? kstr_littleEndian : kstr_bigEndian);
}

void ByteArrayObject::set_endian(String* type)
{
    if (!type)
        toplevel()->throwTypeErrorWithName(2007, "endian");
    if (type->equals(core()->constant(kstr_bigEndian)))
        m_byteArray.endian = DataIOBase::kBigEndian;
    else if (type->equals(core()->constant(kstr_littleEndian)))
        m_byteArray.endian = DataIOBase::kLittleEndian;
    else
        toplevel()->throwArgumentError(2008, "type");
}

void ByteArrayObject::clear() { m_byteArray.clear(); }

} // namespace tervinx
