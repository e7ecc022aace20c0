#pragma once

// The native side of the script class ByteArray: a script object holding one
// ByteArray, with the class's natives and indexed byte access (a property
// name that is an array index addresses one byte).

#include "tervinx/builtin/ByteArray.h"
#include "tervinx/runtime/ScriptObject.h"

#include <cstdint>

namespace tervinx {

class ByteArrayObject : public ScriptObject {
public:
    ByteArrayObject(VTable* vtable, ScriptObject* delegate);
    ~ByteArrayObject() override;

    uint64_t bytesUsed() const override;
    Atom getAtomProperty(Atom name) const override;
    void setAtomProperty(Atom name, Atom value) override;
    bool hasAtomProperty(Atom name) const override;
    Atom getUintProperty(uint32_t i) const override;
    void setUintProperty(uint32_t i, Atom value) override;
    bool hasUintProperty(uint32_t i) const override;

    ByteArray& byteArray() { return m_byteArray; }

    // ---- natives
    void readBytes(ByteArrayObject* bytes, uint32_t offset, uint32_t length);
    void writeBytes(ByteArrayObject* bytes, uint32_t offset, uint32_t length);
    void writeBoolean(bool value);
    void writeByte(int32_t value);
    void writeShort(int32_t value);
    void writeInt(int32_t value);
    void writeUnsignedInt(uint32_t value);
    void writeFloat(double value);
    void writeDouble(double value);
    void writeMultiByte(String* value, String* charSet);
    void writeUTF(String* value);
    void writeUTFBytes(String* value);
    bool readBoolean();
    int32_t readByte();
    uint32_t readUnsignedByte();
    int32_t readShort();
    uint32_t readUnsignedShort();
    int32_t readInt();
    uint32_t readUnsignedInt();
    double readFloat();
    double readDouble();
    String* readMultiByte(uint32_t length, String* charSet);
    String* readUTF();
    String* readUTFBytes(uint32_t length);
    uint32_t get_length();
    void set_length(uint32_t length);
    void writeObject(Atom value);
    Atom readObject();
    void _compress(String* algorithm);
    void _uncompress(String* algorithm);
    String* _toString();
    uint32_t get_bytesAvailable();
    uint32_t get_position();
    void set_position(uint32_t position);
    uint32_t get_objectEncoding();
    void set_objectEncoding(uint32_t encoding);
    String* get_endian();
    void set_endian(String* type);
    void clear();

private:
    // The byte index a property name addresses, when it is one.
    bool byteIndex(Atom name, uint32_t* index) const;
    // true for "deflate", false for "zlib"; IOError 2058 for other names.
    bool isRawAlgorithm(String* algorithm);

    ByteArray m_byteArray;
};

} // namespace tervinx
