#pragma once

// The typed reading and writing layer shared by every byte stream scripts can
// read or write (byte arrays, sockets, URL streams, the object serialisers).
// A stream supplies raw transfer (read/write) and the count available; this
// layer adds the byte order, the fixed-size numbers, UTF-8 text with a 16-bit
// length, text in a named character set, serialised objects and bulk copies
// to and from a byte array, and raises the end-of-stream and range errors.

#include "tervinx/runtime/Forward.h"
#include "tervinx/runtime/Atom.h"

#include <cstdint>

namespace tervinx {

class ByteArray;

// Shared by DataInput and DataOutput as a virtual base, so a stream that is
// both holds one byte order and one encoding.
class DataIOBase {
public:
    enum Endian : int32_t { kBigEndian = 0, kLittleEndian = 1 };

    // The toplevel that raises this stream's errors and maps character sets.
    virtual Toplevel* toplevel() const = 0;

    [[noreturn]] void throwRangeError() const;  // RangeError 2006
    [[noreturn]] void throwMemoryError() const; // MemoryError 1000

    // Swaps the bytes of a value of size bytes between the stream's order and
    // the machine's (little-endian) order; a no-op for little-endian streams.
    void toStreamOrder(void* value, uint32_t size) const;

    uint32_t objectEncoding = 3; // AMF version: 0 or 3
    int32_t endian = kBigEndian; // any value but kLittleEndian reads as big

protected:
    virtual ~DataIOBase() = default;
};

class DataInput : public virtual DataIOBase {
public:
    virtual uint32_t available() = 0;
    // Copies exactly count bytes and advances; EOFError 2030 when fewer remain.
    virtual void read(void* buffer, uint32_t count) = 0;

    void checkEOF(uint32_t count);
    [[noreturn]] void throwEOFError() const;

    bool readBoolean();
    uint8_t readU8();
    uint16_t readU16();
    uint32_t readU32();
    double readFloat();
    double readDouble();
    String* readUTF();
    String* readUTFBytes(uint32_t count);
    String* readMultiByte(uint32_t count, String* charSet);
    Atom readObject();
    // count 0 copies everything available.
    void readBytes(ByteArray& bytes, uint32_t offset, uint32_t count);
};

class DataOutput : public virtual DataIOBase {
public:
    virtual void write(const void* buffer, uint32_t count) = 0;

    void writeBoolean(bool value);
    void writeU8(uint8_t value);
    void writeU16(uint16_t value);
    void writeU32(uint32_t value);
    void writeFloat(float value);
    void writeDouble(double value);
    // UTF-8 of text behind its 16-bit length; RangeError 2006 at 65536 bytes.
    void writeUTF(String* text);
    void writeUTFBytes(String* text);
    void writeMultiByte(String* text, String* charSet);
    void writeObject(Atom value);
    // count 0 writes the rest of bytes from offset.
    void writeBytes(ByteArray& bytes, uint32_t offset, uint32_t count);

private:
    // Writes the UTF-8 form of text, behind a 16-bit length when withLength.
    void writeUTF8(String* text, bool withLength);
};

} // namespace tervinx
