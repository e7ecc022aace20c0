#pragma once

// The SWF byte and bit reader. Every tag of a movie is read through a
// SwfStream over a shared, reference-counted StreamBuffer that holds the
// movie's bytes. SWF integers are little-endian, bit fields big-endian
// within their bytes (most significant bit first).
//
// Bounds: every reader used on file data stays inside both the buffer's
// length and the current tag's end. A reader that would go past them sets
// the sticky `error` flag and returns 0 (or null) without moving, so a tag
// handler can read a whole record and test the flag once afterwards. The
// "unguarded" readers of older loaders are not kept: a cut-off tag must
// never read the bytes of the next one or beyond the buffer.

#include "core/ColorTransform.h"
#include "core/Geometry.h"

#include <cstddef>
#include <cstdint>

namespace VXgc {
class GC;
}

// The byte allocator of the loader: may fail (null), never aborts, because
// its sizes come from movie files.
uint8_t* AllocBytes(size_t n);
void FreeBytes(void* p);

// One shared block of movie bytes.
struct StreamBuffer {
    static constexpr int32_t kGrowingLength = 0x7FFFFFFF;

    uint8_t* data;
    int32_t length;   // valid bytes; kGrowingLength for a stream of unknown length
    uint8_t ownsData; // data is freed with the record
    VXgc::GC* owner;  // told about the owned bytes as external memory
    int32_t refCount;

    // A new record with one reference; null when it cannot be allocated.
    // When it owns its bytes and has an owner, the owner is told of them.
    static StreamBuffer* Create(uint8_t* data, int32_t length, bool ownsData, VXgc::GC* owner);
    static void AddRef(StreamBuffer* buffer);
    // Drops one reference; the last one frees the record (and owned bytes).
    static void Release(StreamBuffer* buffer);
    // Replaces the record in the slot by a new one over other bytes; the old
    // one is released. Ignored for a negative length.
    static bool Rewrap(StreamBuffer** slot, uint8_t* data, int32_t length);
    // Takes the bytes out of a sole, owning record, which goes; else null.
    static uint8_t* TakeData(StreamBuffer** slot);

    bool IsGrowing() const { return length == kGrowingLength; }
};

class SwfStream {
public:
    // The tag end of a growing stream before the first tag header.
    static constexpr int32_t kOpenTagEnd = 0x20000000;

    // Result of ReadTagHeader besides a tag code.
    enum { kTagNeedsData = -1, kTagBad = -2 };

    SwfStream();
    ~SwfStream();
    SwfStream(const SwfStream&) = delete;
    SwfStream& operator=(const SwfStream&) = delete;

    // A new (unowned) record over data; a negative length makes a growing
    // stream. False when the record cannot be allocated (the stream is then
    // detached and reads as empty).
    bool Attach(const uint8_t* data, int32_t start, int32_t length);
    // Shares the record in the slot; `end` < 0 leaves the tag end open.
    void AttachShared(StreamBuffer* buffer, int32_t start, int32_t end);
    void Detach();

    StreamBuffer* Buffer() const { return buffer; }
    const uint8_t* Data() const { return buffer ? buffer->data : nullptr; }

    // Reads the tag header at pos against `limit`, the bytes available so far:
    // the tag code, kTagNeedsData (nothing consumed) or kTagBad.
    int ReadTagHeader(int32_t limit, int32_t* lengthOut = nullptr);

    // Bounded byte readers: inside the buffer and the tag end.
    uint8_t ReadU8();
    uint16_t ReadU16();
    uint32_t ReadU32();
    int8_t ReadS8() { return static_cast<int8_t>(ReadU8()); }
    int16_t ReadS16() { return static_cast<int16_t>(ReadU16()); }
    int32_t ReadS32() { return static_cast<int32_t>(ReadU32()); }
    uint32_t ReadEncodedU32();
    bool Skip(int32_t n);
    // Copies min(n, tag end - pos) bytes; the count copied.
    int32_t ReadBytes(void* dst, int32_t n);
    // The bytes from pos to the tag end, kept in place by the caller.
    const uint8_t* RemainingTagData(int32_t* countOut);

    // Strings: NUL-terminated, scanned no further than the tag end and the
    // buffer. Without a NUL there, `error` is set and null returned (the
    // position is left unchanged).
    bool SkipString();
    const char* GetStringInPlace();
    // A heap copy (FreeBytes), or null.
    char* GetStringCopy();

    // 0xAARRGGBB; alpha 255 when absent.
    uint32_t ReadRGB(bool hasAlpha);

    // Bit reader.
    void InitBits()
    {
        bitBuf = 0;
        bitCount = 0;
    }
    uint32_t GetBits(int n);
    int32_t GetSBits(int n);
    bool GetBit() { return GetBits(1) != 0; }
    // Gives back the whole unread bytes of the last refill, so that byte
    // reading goes on after the last partly used byte.
    void UngetBitBytes();
    // Ends a bit-field record: UngetBitBytes, then `error` when the record
    // ran past the readable end (its missing bits read as zeros).
    bool EndBitRecord();

    // Bit-field records; each sets `error` when it ran past the readable end.
    // RECT, filled xmin, xmax, ymin, ymax.
    bool ReadRect(SRECT* rect);
    // MATRIX: scale and rotate/skew 16.16, translation in twips, fixed mode.
    bool ReadMatrix(MATRIX* matrix);
    // CXFORM or CXFORMWITHALPHA; without alpha aMult stays 256 and aAdd 0.
    bool ReadColorTransform(CXFORM* cx, bool withAlpha);

    // The number of bytes a reader may still take at pos: up to the tag end
    // and the buffer's length, 0 for a bad position.
    int32_t Available() const;

    // Fields, in this order (the loader's layout of a timeline's reader).
    StreamBuffer* buffer;
    int32_t pos;
    int32_t tagStart;
    int32_t tagEnd;
    uint16_t tagCode;
    uint8_t error;
    uint32_t bitBuf;  // unread bits, left-aligned (next bit is bit 31)
    int32_t bitCount; // 0..32

private:
    // The end of the bytes a reader may use: min(tag end, buffer length).
    int32_t ReadLimit() const;
    void Refill();
};
