#pragma once

// The engine's growable byte buffer with a read/write cursor, a byte order
// and an object encoding: the storage of every script ByteArray and of the
// byte buffers player code fills directly. Owned memory is reported to the
// collector as external memory with the capacity it was allocated with.

#include "tervinx/builtin/DataIO.h"
#include "vxgc/Forward.h"

#include <cstdint>

namespace tervinx {

class ByteArray : public DataInput, public DataOutput {
public:
    // No request may go above this many bytes (MemoryError 1000).
    static constexpr uint64_t kMaxCapacity = 0xFFFFDFFFu;
    static constexpr uint32_t kMinCapacity = 4096;
    static constexpr uint32_t kInflateChunk = 8192;

    explicit ByteArray(Toplevel* toplevel);
    virtual ~ByteArray();
    ByteArray(const ByteArray&) = delete;
    ByteArray& operator=(const ByteArray&) = delete;

    Toplevel* toplevel() const override { return m_toplevel; }
    uint32_t available() override;
    void read(void* buffer, uint32_t count) override;
    void write(const void* buffer, uint32_t count) override;

    uint32_t length() const { return m_length; }
    uint32_t capacity() const { return m_capacity; }
    uint32_t position() const { return m_position; }
    void setPosition(uint32_t position) { m_position = position; }
    const uint8_t* data() const { return m_data; }

    void setLength(uint32_t length);
    void ensureCapacity(uint32_t capacity);
    uint8_t* getWritableBuffer();
    // The byte at index, extending the length to index + 1 when needed.
    uint8_t* writableAt(uint32_t index);
    // Frees the memory: data, capacity, length and position become zero.
    void clear();

    // Replaces the content with its zlib (raw: bare deflate) form; the
    // position ends at the new length.
    void compress(bool raw);
    // Replaces the content with its inflated form, position 0; IOError 2058
    // with the content restored when it is not one whole stream.
    void uncompress(bool raw);

private:
    // Brings the capacity to at least request; a copy when it moves. The
    // old block stays readable until the enclosing Grower ends.
    void grow(uint64_t request);
    void freeBlock(uint8_t* block, uint32_t capacity);
    uint8_t* allocateBlock(uint64_t capacity);

    // Taken before anything that may move the memory; its end frees the
    // block left behind, so a source inside the old block stays valid for
    // the copy that follows the growth.
    class Grower {
    public:
        explicit Grower(ByteArray& owner);
        ~Grower();
        Grower(const Grower&) = delete;
        Grower& operator=(const Grower&) = delete;
        ByteArray& m_owner;
        uint8_t* m_oldData;
        uint32_t m_oldCapacity;
    };

    Toplevel* const m_toplevel;
    VXgc::GC* const m_gc;
    uint8_t* m_data = nullptr;
    uint32_t m_capacity = 0;
    uint32_t m_length = 0;
    uint32_t m_position = 0;
};

} // namespace tervinx
