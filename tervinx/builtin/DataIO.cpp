#include "tervinx/builtin/DataIO.h"

#include "tervinx/builtin/ByteArray.h"
#include "tervinx/runtime/AvmCore.h"
#include "tervinx/runtime/StUTF8String.h"
#include "tervinx/runtime/String.h"
#include "tervinx/runtime/Toplevel.h"
#include "vxgc/VXAlloc.h"

#include <cstring>

namespace tervinx {

namespace {
constexpr uint8_t kUtf8Mark[3] = { 0xEF, 0xBB, 0xBF };
constexpr uint32_t kUTFLengthLimit = 0x10000; // the 16-bit length prefix
} // namespace

void DataIOBase::throwRangeError() const
{
    toplevel()->throwRangeError(2006);
}

void DataIOBase::throwMemoryError() const
{
    toplevel()->throwMemoryError(1000);
}

void DataIOBase::toStreamOrder(void* value, uint32_t size) const
{
    if (endian == kLittleEndian)
        return;
    uint8_t* b = static_cast<uint8_t*>(value);
    for (uint32_t i = 0, j = size - 1; i < j; i++, j--) {
        uint8_t t = b[i];
        b[i] = b[j];
        b[j] = t;
    }
}

// ---- DataInput

void DataInput::checkEOF(uint32_t count)
{
    if (available() < count)
        throwEOFError();
}

void DataInput::throwEOFError() const
{
    toplevel()->throwEOFError(2030);
}

bool DataInput::readBoolean()
{
    return readU8() != 0;
}

uint8_t DataInput::readU8()
{
    uint8_t b;
    read(&b, 1);
    return b;
}

uint16_t DataInput::readU16()
{
    uint16_t v;
    read(&v, 2);
    toStreamOrder(&v, 2);
    return v;
}

uint32_t DataInput::readU32()
{
    uint32_t v;
    read(&v, 4);
    toStreamOrder(&v, 4);
    return v;
}

double DataInput::readFloat()
{
    float v;
    read(&v, 4);
    toStreamOrder(&v, 4);
    return v;
}

double DataInput::readDouble()
{
    double v;
    read(&v, 8);
    toStreamOrder(&v, 8);
    return v;
}

String* DataInput::readUTF()
{
    return readUTFBytes(readU16());
}

String* DataInput::readUTFBytes(uint32_t count)
{
    checkEOF(count);
    // The terminator's byte must not wrap the size to nothing in 32 bits.
    if (count == 0xFFFFFFFFu)
        throwMemoryError();
    uint8_t* buffer = static_cast<uint8_t*>(vxAllocArray(size_t(count) + 1, 1, VXgc::kAllocCanFail, true));
    if (!buffer)
        throwMemoryError();
    // read cannot fail here: available() was checked above, so the buffer
    // is freed on every path.
    read(buffer, count);
    buffer[count] = 0;
    const uint8_t* text = buffer;
    if (count >= 3 && std::memcmp(buffer, kUtf8Mark, 3) == 0)
        text += 3;
    String* s = toplevel()->core()->newStringUTF8(text, -1, false);
    vxFree(buffer);
    return s;
}

String* DataInput::readMultiByte(uint32_t count, String* charSet)
{
    checkEOF(count);
    Toplevel* top = toplevel();
    uint32_t codePage = top->getCodePage(charSet);
    uint8_t* buffer = static_cast<uint8_t*>(vxAllocArray(count ? count : 1, 1, VXgc::kAllocCanFail, true));
    if (!buffer)
        throwMemoryError();
    read(buffer, count);
    String* s = top->decodeBytesAsUTF16String(buffer, count, codePage);
    vxFree(buffer);
    return s;
}

Atom DataInput::readObject()
{
    return toplevel()->readObject(objectEncoding, this);
}

void DataInput::readBytes(ByteArray& bytes, uint32_t offset, uint32_t count)
{
    if (count == 0)
        count = available();
    else
        checkEOF(count);
    uint64_t end = uint64_t(offset) + count;
    if (end > 0xFFFFFFFFu)
        throwRangeError();
    if (end >= bytes.length())
        bytes.setLength(uint32_t(end));
    if (count)
        read(bytes.getWritableBuffer() + offset, count);
}

// ---- DataOutput

void DataOutput::writeBoolean(bool value)
{
    writeU8(value ? 1 : 0);
}

void DataOutput::writeU8(uint8_t value)
{
    write(&value, 1);
}

void DataOutput::writeU16(uint16_t value)
{
    toStreamOrder(&value, 2);
    write(&value, 2);
}

void DataOutput::writeU32(uint32_t value)
{
    toStreamOrder(&value, 4);
    write(&value, 4);
}

void DataOutput::writeFloat(float value)
{
    toStreamOrder(&value, 4);
    write(&value, 4);
}

void DataOutput::writeDouble(double value)
{
    toStreamOrder(&value, 8);
    write(&value, 8);
}

void DataOutput::writeUTF(String* text)
{
    writeUTF8(text, true);
}

void DataOutput::writeUTFBytes(String* text)
{
    writeUTF8(text, false);
}

void DataOutput::writeUTF8(String* text, bool withLength)
{
    bool tooLong = false;
    {
        // The copy is not collected: it is released before the range error
        // is raised. (A stream that runs out of memory in write unwinds past
        // it.)
        StUTF8String utf8(text);
        uint32_t n = uint32_t(utf8.length());
        if (withLength && n >= kUTFLengthLimit) {
            tooLong = true;
        } else {
            if (withLength)
                writeU16(uint16_t(n));
            write(utf8.c_str(), n);
        }
    }
    if (tooLong)
        throwRangeError();
}

void DataOutput::writeMultiByte(String* text, String* charSet)
{
    Toplevel* top = toplevel();
    top->encodeUTF16StringAsBytes(text, top->getCodePage(charSet), static_cast<DataOutput*>(this));
}

void DataOutput::writeObject(Atom value)
{
    toplevel()->writeObject(objectEncoding, this, value);
}

void DataOutput::writeBytes(ByteArray& bytes, uint32_t offset, uint32_t count)
{
    uint32_t length = bytes.length();
    if (offset > length)
        offset = length;
    uint32_t rest = length - offset;
    if (count == 0)
        count = rest;
    else if (count > rest)
        throwRangeError();
    if (count)
        write(bytes.data() + offset, count);
}

} // namespace tervinx
