#include "tervinx/runner/SwfBlocks.h"

#include <lzma.h>
#include <zlib.h>

#include <cstring>

namespace tervinx {

namespace {

constexpr size_t kHeaderSize = 8;      // signature, version, file length
// A test movie is small; the bound also caps what a damaged header can make
// the decompressors allocate.
constexpr uint32_t kMaxFileLength = 256u << 20;
constexpr uint64_t kLzmaMemoryLimit = 256u << 20;
constexpr uint16_t kTagEnd = 0;
constexpr uint16_t kTagDoAbcPlain = 72; // the block alone
constexpr uint16_t kTagSymbolClass = 76;
constexpr uint16_t kTagDoAbc = 82;      // flags, name, block

uint32_t readU32(const uint8_t* p) { return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24; }

// The body after the header, decompressed to exactly `length` bytes.
bool inflateBody(const uint8_t* in, size_t inSize, std::vector<uint8_t>& body, size_t length)
{
    body.resize(length);
    z_stream z{};
    if (inflateInit(&z) != Z_OK)
        return false;
    z.next_in = const_cast<uint8_t*>(in);
    z.avail_in = uInt(inSize);
    z.next_out = body.data();
    z.avail_out = uInt(length);
    const int status = inflate(&z, Z_FINISH);
    const bool whole = (status == Z_STREAM_END || status == Z_BUF_ERROR) && z.avail_out == 0;
    inflateEnd(&z);
    return whole;
}

// ZWS: a 4-byte compressed length and the 5 LZMA property bytes, then the
// raw stream; given to liblzma as its one-shot format with a known size.
bool unlzmaBody(const uint8_t* in, size_t inSize, std::vector<uint8_t>& body, size_t length)
{
    if (inSize < 9)
        return false;
    std::vector<uint8_t> alone(13 + (inSize - 9));
    std::memcpy(alone.data(), in + 4, 5);
    for (int i = 0; i < 8; i++)
        alone[5 + i] = uint8_t(uint64_t(length) >> (8 * i));
    std::memcpy(alone.data() + 13, in + 9, inSize - 9);
    body.resize(length);
    lzma_stream s = LZMA_STREAM_INIT;
    if (lzma_alone_decoder(&s, kLzmaMemoryLimit) != LZMA_OK)
        return false;
    s.next_in = alone.data();
    s.avail_in = alone.size();
    s.next_out = body.data();
    s.avail_out = length;
    lzma_ret status = LZMA_OK;
    while (status == LZMA_OK && s.avail_out > 0)
        status = lzma_code(&s, LZMA_FINISH);
    const bool whole = s.avail_out == 0;
    lzma_end(&s);
    return whole;
}

// A null-terminated string at p within [p, end); false when unterminated.
bool readString(const uint8_t*& p, const uint8_t* end, std::string* out)
{
    const void* nul = std::memchr(p, 0, size_t(end - p));
    if (!nul)
        return false;
    const uint8_t* stop = static_cast<const uint8_t*>(nul);
    out->assign(reinterpret_cast<const char*>(p), size_t(stop - p));
    p = stop + 1;
    return true;
}

bool readTags(const uint8_t* p, const uint8_t* end, SwfScripts* out, std::string* error)
{
    while (p < end) {
        if (end - p < 2) {
            *error = "a tag header runs past the end of the movie";
            return false;
        }
        const uint16_t codeAndLength = uint16_t(p[0] | p[1] << 8);
        p += 2;
        const uint16_t code = codeAndLength >> 6;
        uint32_t length = codeAndLength & 0x3F;
        if (length == 0x3F) {
            if (end - p < 4) {
                *error = "a tag length runs past the end of the movie";
                return false;
            }
            length = readU32(p);
            p += 4;
        }
        if (length > size_t(end - p)) {
            *error = "a tag runs past the end of the movie";
            return false;
        }
        const uint8_t* body = p;
        const uint8_t* bodyEnd = p + length;
        p = bodyEnd;
        if (code == kTagEnd)
            break;
        if (code == kTagDoAbcPlain) {
            out->blocks.emplace_back(body, bodyEnd);
        } else if (code == kTagDoAbc) {
            std::string name;
            if (length < 4 || (body += 4, !readString(body, bodyEnd, &name))) {
                *error = "a DoABC tag has no block";
                return false;
            }
            out->blocks.emplace_back(body, bodyEnd);
        } else if (code == kTagSymbolClass) {
            if (length < 2) {
                *error = "a SymbolClass tag is too short";
                return false;
            }
            uint32_t count = uint32_t(body[0] | body[1] << 8);
            body += 2;
            for (; count > 0; count--) {
                std::string name;
                if (bodyEnd - body < 2) {
                    *error = "a SymbolClass entry runs past its tag";
                    return false;
                }
                const uint16_t id = uint16_t(body[0] | body[1] << 8);
                body += 2;
                if (!readString(body, bodyEnd, &name)) {
                    *error = "a SymbolClass name runs past its tag";
                    return false;
                }
                if (id == 0)
                    out->mainClass = name;
            }
        }
    }
    return true;
}

} // namespace

bool readSwfScripts(const uint8_t* data, size_t size, SwfScripts* out, std::string* error)
{
    if (size < kHeaderSize || data[1] != 'W' || data[2] != 'S') {
        *error = "not a movie";
        return false;
    }
    const uint32_t fileLength = readU32(data + 4);
    if (fileLength < kHeaderSize || fileLength > kMaxFileLength) {
        *error = "the movie's length is out of range";
        return false;
    }
    const size_t bodyLength = fileLength - kHeaderSize;
    std::vector<uint8_t> body;
    const uint8_t* in = data + kHeaderSize;
    const size_t inSize = size - kHeaderSize;
    switch (data[0]) {
    case 'F':
        if (inSize < bodyLength) {
            *error = "the movie is shorter than its header says";
            return false;
        }
        body.assign(in, in + bodyLength);
        break;
    case 'C':
        if (!inflateBody(in, inSize, body, bodyLength)) {
            *error = "the movie's zlib data is damaged or short";
            return false;
        }
        break;
    case 'Z':
        if (!unlzmaBody(in, inSize, body, bodyLength)) {
            *error = "the movie's LZMA data is damaged or short";
            return false;
        }
        break;
    default:
        *error = "not a movie";
        return false;
    }
    // The frame rectangle: 5 bits of field size, then four fields.
    if (body.empty()) {
        *error = "the movie has no frame header";
        return false;
    }
    const size_t rectBits = 5 + 4 * size_t(body[0] >> 3);
    const size_t frameHeader = (rectBits + 7) / 8 + 4; // frame rate, frame count
    if (body.size() < frameHeader) {
        *error = "the movie has no frame header";
        return false;
    }
    return readTags(body.data() + frameHeader, body.data() + body.size(), out, error);
}

} // namespace tervinx
