#include "core/SwfDecompressor.h"

#include "vxgc/VXAlloc.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace {
// The smallest dictionary liblzma works with.
constexpr uint32_t kMinDictionary = 4096;

// The decoder's dictionary and state come from the player's may-fail
// allocator, so that they count against the heap limit and a refusal is a
// failed decode rather than the end of the process.
void* LzmaAlloc(void*, size_t count, size_t size)
{
    if (count == 0 || size == 0 || count > SIZE_MAX / size)
        return nullptr;
    return vxAllocFlags(count * size, VXgc::kAllocCanFail);
}

void LzmaFree(void*, void* p)
{
    if (p)
        vxFree(p);
}

const lzma_allocator kLzmaAllocator = {LzmaAlloc, LzmaFree, nullptr};
}

SwfDecompressor::SwfDecompressor()
{
    zlibStarted = inflateInit2(&zlib, 15) == Z_OK;
}

uint32_t SwfDecompressor::AddLzmaHeader(const uint8_t* src, uint32_t len, bool* complete)
{
    const uint32_t take = std::min<uint32_t>(len, static_cast<uint32_t>(kLzmaHeaderSize - headerCollected));
    memcpy(lzmaHeader + headerCollected, src, take);
    headerCollected += static_cast<int32_t>(take);
    *complete = headerCollected == kLzmaHeaderSize;
    return take;
}

uint32_t SwfDecompressor::LzmaCompressedLength() const
{
    return lzmaHeader[0] | lzmaHeader[1] << 8 | lzmaHeader[2] << 16 | static_cast<uint32_t>(lzmaHeader[3]) << 24;
}

bool SwfDecompressor::StartLzma()
{
    lzma_options_lzma options;
    if (headerCollected != kLzmaHeaderSize)
        return false;
    // Properties: lc/lp/pb byte and the u32 dictionary size.
    const uint8_t* props = lzmaHeader + 4;
    const uint32_t pb = props[0] / 45;
    const uint32_t lp = props[0] % 45 / 9;
    const uint32_t lc = props[0] % 9;
    if (props[0] >= 9 * 5 * 5 || lc + lp > LZMA_LCLP_MAX)
        return false;
    memset(&options, 0, sizeof options);
    options.lc = lc;
    options.lp = lp;
    options.pb = pb;
    const uint32_t dict = props[1] | props[2] << 8 | props[3] << 16 | static_cast<uint32_t>(props[4]) << 24;
    options.dict_size = std::max(kMinDictionary, std::min(dict, outputSize));
    lzma_filter filters[2] = {{LZMA_FILTER_LZMA1, &options}, {LZMA_VLI_UNKNOWN, nullptr}};
    lzma.allocator = &kLzmaAllocator;
    if (lzma_raw_decoder(&lzma, filters) != LZMA_OK)
        return false;
    lzmaStarted = true;
    return true;
}

bool SwfDecompressor::DecodeLzma(const uint8_t* in, uint32_t inLen, uint8_t* out, int32_t outLen, int32_t* produced,
                                 uint32_t* consumed)
{
    *produced = 0;
    if (consumed)
        *consumed = inLen; // whatever is not handed back is taken or ignored
    if (!lzmaStarted && !StartLzma())
        return false;
    const uint32_t compressedLength = LzmaCompressedLength();
    if (finished)
        return true;
    // Input past the declared compressed length is refused.
    if (lzmaConsumed >= compressedLength)
        return inLen == 0;
    if (inLen == 0)
        return true;
    const uint32_t room = compressedLength - lzmaConsumed;
    const uint32_t take = std::min(inLen, room);
    lzma.next_in = in;
    lzma.avail_in = take;
    lzma.next_out = out;
    lzma.avail_out = outLen > 0 ? static_cast<size_t>(outLen) : 0;
    for (;;) {
        const size_t inBefore = lzma.avail_in;
        const size_t outBefore = lzma.avail_out;
        const lzma_ret ret = lzma_code(&lzma, LZMA_RUN);
        lzmaConsumed += static_cast<uint32_t>(inBefore - lzma.avail_in);
        const uint32_t written = static_cast<uint32_t>(outBefore - lzma.avail_out);
        *produced += static_cast<int32_t>(written);
        lzmaProduced += written;
        // The movie is complete at its declared length, with or without an
        // end marker; what follows is the marker or the coder's flush bytes.
        if (ret == LZMA_STREAM_END || lzmaProduced >= outputSize) {
            finished = 1;
            return true;
        }
        if (ret != LZMA_OK)
            return false;
        if (lzma.avail_in == 0)
            // Bytes beyond the compressed length in this chunk are excess.
            return take == inLen;
        if (lzma.avail_out == 0 && consumed) {
            *consumed = take - static_cast<uint32_t>(lzma.avail_in);
            return true;
        }
        if (inBefore == lzma.avail_in && outBefore == lzma.avail_out)
            return false; // output full with input left
    }
}

bool SwfDecompressor::DecodeZlib(const uint8_t* in, int32_t inLen, uint8_t* out, int32_t outLen, int32_t* produced,
                                 uint32_t* consumed)
{
    *produced = 0;
    if (consumed)
        *consumed = inLen > 0 ? static_cast<uint32_t>(inLen) : 0;
    if (finished)
        return true;
    if (leftover != 0 || !zlibStarted || inLen < 0 || outLen < 0)
        return false;
    if (inLen == 0)
        return true;
    zlib.next_in = const_cast<Bytef*>(in);
    zlib.avail_in = static_cast<uInt>(inLen);
    zlib.next_out = out;
    zlib.avail_out = static_cast<uInt>(outLen);
    const int ret = inflate(&zlib, Z_NO_FLUSH);
    if (ret != Z_OK && ret != Z_STREAM_END)
        return false;
    *produced = outLen - static_cast<int32_t>(zlib.avail_out);
    if (consumed && zlib.avail_out == 0)
        *consumed = static_cast<uint32_t>(inLen) - zlib.avail_in;
    else
        leftover = static_cast<int32_t>(zlib.avail_in);
    if (ret == Z_STREAM_END) {
        finished = 1;
        // Bytes after the end of the zlib stream are ignored.
        leftover = 0;
    }
    return true;
}

void SwfDecompressor::End()
{
    if (lzmaStarted)
        lzma_end(&lzma);
    lzmaStarted = false;
    lzma = LZMA_STREAM_INIT;
    memset(lzmaHeader, 0, sizeof lzmaHeader);
    headerCollected = 0;
    lzmaConsumed = 0;
    lzmaProduced = 0;
    if (zlibStarted)
        inflateEnd(&zlib);
    zlibStarted = false;
}
