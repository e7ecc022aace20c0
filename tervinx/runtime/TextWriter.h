#pragma once

// The VM's one way of producing text. A writer owns no buffer: each write
// renders its argument into a few bytes on the stack and hands them at once
// to the collected stream when one is set, else to the plain stream, else
// nowhere. The bytes are UTF-8, made one 16-bit unit at a time (a surrogate
// pair becomes two three-byte sequences, as the debug output always was).

#include "tervinx/runtime/Forward.h"
#include "tervinx/runtime/Atom.h"
#include "tervinx/base/UTF8Codec.h"
#include "vxgc/GCObject.h"

#include <cstddef>
#include <cstdint>

namespace tervinx {

// An uncollected byte stream.
class TextSink {
public:
    virtual ~TextSink() {}
    virtual void write(const char* text) = 0;
    virtual void write(const void* bytes, size_t length) = 0;
};

// The same interface on a collected object (the player's console stream).
class GCTextSink : public VXgc::GCTraceableObject {
public:
    virtual void write(const char* text) = 0;
    virtual void write(const void* bytes, size_t length) = 0;
};

// A growing byte buffer in general memory that becomes a String: the
// writer's destination when native code builds text bit by bit.
class TextBuffer : public TextSink {
public:
    TextBuffer() = default;
    ~TextBuffer() override;
    TextBuffer(const TextBuffer&) = delete;
    TextBuffer& operator=(const TextBuffer&) = delete;

    void write(const char* text) override;
    void write(const void* bytes, size_t length) override;

    const uint8_t* bytes() const { return m_bytes; }
    size_t length() const { return m_length; }
    // The content decoded as UTF-8 (the empty string when nothing was
    // written).
    String* toString(AvmCore* core) const;

private:
    uint8_t* m_bytes = nullptr;
    size_t m_length = 0;
    size_t m_capacity = 0;
};

// Length of a UTF-8 sequence from its lead byte (continuation bytes count 1).
inline int32_t utf8SequenceLength(uint8_t leadByte) { return Utf8Codec::sequenceLength(leadByte); }

class TextWriter {
public:
    TextWriter() = default;
    explicit TextWriter(TextSink* stream)
        : plainStream(stream)
    {
    }

    TextWriter& writeChars(const char* text);
    void writeChars(const void* bytes, size_t length);
    TextWriter& writeChar(char c);
    TextWriter& writeBoolean(bool b);
    TextWriter& writeUInt(uint32_t value);
    TextWriter& writeInt(int32_t value);
    TextWriter& writeUInt64(uint64_t value);
    TextWriter& writeInt64(int64_t value);
    TextWriter& writeHexInt(uint32_t value);
    void writeHexByte(uint8_t value);
    void writeHex16(uint16_t value);
    void writeHexDigit(uint32_t value);
    void writeHex32(uint32_t value);
    TextWriter& writeHex32(const uint32_t* value);
    TextWriter& writeCodePoint(uint16_t unit);
    TextWriter& writeUTF16(const uint16_t* units, size_t count);
    TextWriter& writeString(String* s);
    TextWriter& writeDouble(double value);
    TextWriter& writeNamespace(Namespace* ns);
    TextWriter& writeNamespaceSet(NamespaceSet* set);
    // The multiname's own print; "null" for null.
    TextWriter& writeMultiname(const Multiname* name);
    // The method's name; "null" for null.
    TextWriter& writeMethod(const MethodInfo* method);
    // The traits' print; "*" (any type) for null.
    TextWriter& writeTraits(const Traits* traits);
    // The object's debug print (its type and address); "null" for null.
    TextWriter& writeObject(const ScriptObject* object);
    // The scope types' print; "null" for null.
    TextWriter& writeScopeTypeChain(const ScopeTypeChain* chain);
    // "SC:{", the scope values as writeAtomValue writes them separated by
    // ",", and "}"; "null" for null.
    TextWriter& writeScopeChain(const ScopeChain* chain);
    // An object atom is written through writeObject.
    void writeAtomValue(Atom a);
    TextWriter& writeAtom(Atom a)
    {
        writeAtomValue(a);
        return *this;
    }
    // format is UTF-8; "%1" to "%3" stand for the arguments (see the
    // error-message formatter).
    void writeFormatted(const char* format, String* a1 = nullptr, String* a2 = nullptr, String* a3 = nullptr);

    // Decided anew on each write.
    GCTextSink* collectedStream = nullptr;
    TextSink* plainStream = nullptr;
    AvmCore* core = nullptr;

private:
    void emit(const void* bytes, size_t length);
};

} // namespace tervinx
