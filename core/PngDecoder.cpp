#include "core/PngDecoder.h"

#include "core/CorePlayer.h"
#include "core/ImageSizeLimit.h"
#include "core/ImageStore.h"
#include "vxgc/VXAlloc.h"

#include <zlib.h>

#include <cmath>
#include <cstring>

namespace {

const uint8_t kSignature[8] = {0x89, 0x50, 0x4E, 0x47, 0x0D, 0x0A, 0x1A, 0x0A};

constexpr uint32_t ChunkType(const char (&name)[5])
{
    return uint32_t(uint8_t(name[0])) << 24 | uint32_t(uint8_t(name[1])) << 16 | uint32_t(uint8_t(name[2])) << 8 |
           uint32_t(uint8_t(name[3]));
}
constexpr uint32_t kIHDR = ChunkType("IHDR");
constexpr uint32_t kIDAT = ChunkType("IDAT");
constexpr uint32_t kIEND = ChunkType("IEND");
constexpr uint32_t kPLTE = ChunkType("PLTE");
constexpr uint32_t kTRNS = ChunkType("tRNS");
constexpr uint32_t kGAMA = ChunkType("gAMA");

enum : int { kGrey = 0, kRgb = 2, kIndexed = 3, kGreyAlpha = 4, kRgba = 6 };

// Adam7; pass 0 is a non-interlaced image.
constexpr int kXStep[8] = {1, 8, 8, 4, 4, 2, 2, 1};
constexpr int kXStart[8] = {0, 0, 4, 0, 2, 0, 1, 0};
constexpr int kYStep[8] = {1, 8, 8, 8, 4, 4, 2, 2};
constexpr int kYStart[8] = {0, 0, 0, 4, 0, 2, 0, 1};

// The inflate buffer's ceiling: zlib counts output in 32 bits and the heap
// never hands out more than this in one block.
constexpr int64_t kMaxInflateBytes = 0x7FFFFFFF;

// The SWF version from which the gamma table is built over 0..255 with a
// near-1 exponent snapped to 1.
constexpr int kGammaRuleVersion = 13;

inline uint32_t ReadU32(const uint8_t* p) { return uint32_t(p[0]) << 24 | p[1] << 16 | p[2] << 8 | p[3]; }

int Channels(int colorType)
{
    switch (colorType) {
    case kGreyAlpha: return 2;
    case kRgb: return 3;
    case kRgba: return 4;
    default: return 1;
    }
}

uint8_t PaethPredictor(int a, int b, int c)
{
    const int p = a + b - c;
    const int pa = std::abs(p - a);
    const int pb = std::abs(p - b);
    const int pc = std::abs(p - c);
    if (pa <= pb && pa <= pc)
        return uint8_t(a);
    return uint8_t(pb <= pc ? b : c);
}

// Undoes one row's filter in place; prior is the previous row of the pass
// (null for its first row).
void Unfilter(uint8_t filter, uint8_t* row, const uint8_t* prior, int64_t n, int bpp)
{
    switch (filter) {
    case 1:
        for (int64_t i = bpp; i < n; i++)
            row[i] = uint8_t(row[i] + row[i - bpp]);
        break;
    case 2:
        if (prior)
            for (int64_t i = 0; i < n; i++)
                row[i] = uint8_t(row[i] + prior[i]);
        break;
    case 3:
        for (int64_t i = 0; i < n; i++) {
            const int left = i >= bpp ? row[i - bpp] : 0;
            const int up = prior ? prior[i] : 0;
            row[i] = uint8_t(row[i] + ((left + up) >> 1));
        }
        break;
    case 4:
        for (int64_t i = 0; i < n; i++) {
            const int left = i >= bpp ? row[i - bpp] : 0;
            const int up = prior ? prior[i] : 0;
            const int upLeft = prior && i >= bpp ? prior[i - bpp] : 0;
            row[i] = uint8_t(row[i] + PaethPredictor(left, up, upLeft));
        }
        break;
    default:
        break;
    }
}

} // namespace

PngDecoder::PngDecoder(const uint8_t* data, int32_t length, ImageStore* bitmap, CorePlayer* player)
    : m_bitmap(bitmap), m_player(player), m_length(length < 0 ? 0 : length), m_data(data)
{
}

PngDecoder::~PngDecoder() = default;

// The standard CRC-32 (polynomial 0xEDB88320) over a chunk's type and data;
// zlib's, which reads several bytes a step.
uint32_t PngDecoder::Crc(const uint8_t* p, uint32_t n) const { return uint32_t(crc32(0, p, n)); }

int64_t PngDecoder::ReadChunk(ChunkHeader& out)
{
    if (m_length - m_pos < 8)
        return -1;
    const uint8_t* head = m_data + m_pos;
    const uint32_t length = ReadU32(head);
    // Length, type, data and CRC must lie inside the file; compared in 64
    // bits so that a length near 2^32 cannot wrap the position.
    if (int64_t(length) + 12 > int64_t(m_length) - m_pos)
        return -1;
    out.type = ReadU32(head + 4);
    out.data = head + 8;
    out.length = length;
    if (Crc(head + 4, length + 4) != ReadU32(head + 8 + length))
        return -1;
    m_pos += int32_t(length) + 12;
    if (out.type == kIEND)
        return -1;
    return length;
}

void PngDecoder::ComputePasses()
{
    const int channels = Channels(m_colorType);
    m_pixelBytes = (m_bitDepth + 7) / 8 * channels;
    for (int pass = 0; pass < kPasses; pass++) {
        const int64_t columns = (int64_t(kXStep[pass]) + m_width - kXStart[pass] - 1) / kXStep[pass];
        const int64_t dataBytes = (columns * m_bitDepth + 7) / 8 * channels;
        const int64_t rows = (int64_t(kYStep[pass]) + m_height - kYStart[pass] - 1) / kYStep[pass];
        m_rowBytes[pass] = dataBytes > 0 && rows > 0 ? dataBytes + 1 : 0;
        m_rows[pass] = dataBytes > 0 ? rows : 0;
    }
}

bool PngDecoder::ReadHeader()
{
    if (m_length <= 8 || memcmp(m_data, kSignature, 8) != 0)
        return false;
    m_pos = 8;
    if (m_length - m_pos < 8 + 13 + 4)
        return false;
    const uint8_t* head = m_data + m_pos;
    if (ReadU32(head) != 13 || ReadU32(head + 4) != kIHDR || Crc(head + 4, 17) != ReadU32(head + 21))
        return false;
    m_header = head + 8;
    m_pos += 25;

    const uint32_t width = ReadU32(m_header);
    const uint32_t height = ReadU32(m_header + 4);
    if (width == 0 || height == 0 || (width | height) >> 31)
        return false;
    if (!ImageSizeAllowed(m_player, width, height))
        return false;
    m_width = int32_t(width);
    m_height = int32_t(height);
    m_bitDepth = m_header[8];
    m_colorType = m_header[9];
    switch (m_colorType) {
    case kGrey:
        if (m_bitDepth != 1 && m_bitDepth != 2 && m_bitDepth != 4 && m_bitDepth != 8 && m_bitDepth != 16)
            return false;
        break;
    case kIndexed:
        if (m_bitDepth != 1 && m_bitDepth != 2 && m_bitDepth != 4 && m_bitDepth != 8)
            return false;
        break;
    case kGreyAlpha:
    case kRgba:
        m_hasAlpha = 1;
        [[fallthrough]];
    case kRgb:
        if (m_bitDepth != 8 && m_bitDepth != 16)
            return false;
        break;
    default:
        return false;
    }
    if (m_header[10] != 0 || m_header[11] != 0 || m_header[12] > 1)
        return false;
    m_interlace = m_header[12];
    ComputePasses();

    const int32_t afterHeader = m_pos;
    ChunkHeader chunk;
    while (ReadChunk(chunk) >= 0)
        if (chunk.type == kTRNS)
            m_hasAlpha = 1;
    m_pos = afterHeader;
    return true;
}

bool PngDecoder::HandlePalette(const ChunkHeader& chunk)
{
    if (chunk.length % 3 != 0 || chunk.length > 768)
        return false;
    const uint32_t count = chunk.length / 3;
    for (uint32_t i = 0; i < 256; i++) {
        const uint8_t* p = chunk.data + 3 * i;
        m_palette[i] = i < count ? 0xFF000000u | p[0] << 16 | p[1] << 8 | p[2] : 0;
    }
    return true;
}

bool PngDecoder::HandleTransparency(const ChunkHeader& chunk)
{
    m_hasAlpha = 1;
    if (m_colorType == kIndexed) {
        if (chunk.length > 256)
            return false;
        for (uint32_t i = 0; i < chunk.length; i++)
            m_palette[i] = (m_palette[i] & 0x00FFFFFF) | uint32_t(chunk.data[i]) << 24;
    } else if (m_colorType == kGrey) {
        if (chunk.length != 2)
            return false;
        const uint32_t v = uint32_t(chunk.data[0]) << 8 | chunk.data[1];
        uint32_t grey;
        switch (m_bitDepth) {
        case 1: grey = v ? 0xFF : 0; break;
        case 2: grey = (v & 3) * 0x55; break;
        case 4: grey = (v & 15) * 0x11; break;
        case 8: grey = v & 0xFF; break;
        default: grey = v >> 8; break;
        }
        m_transparentColor = 0xFF000000u | grey * 0x010101u;
    } else if (m_colorType == kRgb) {
        if (chunk.length != 6)
            return false;
        const int hi = m_bitDepth == 16 ? 0 : 1; // the sample's high byte at 16 bits, else its low byte
        m_transparentColor =
            0xFF000000u | chunk.data[hi] << 16 | chunk.data[2 + hi] << 8 | chunk.data[4 + hi];
    }
    return true;
}

bool PngDecoder::HandleGamma(const ChunkHeader& chunk)
{
    if (chunk.length != 4)
        return false;
    const uint32_t value = ReadU32(chunk.data);
    if (value == 0)
        return true; // no exponent can be made of it; the chunk is ignored
    const double g = value / 100000.0 * 2.2;
    double e = 1.0 / g;
    const int version = m_player ? m_player->GetExecutingSwfVersion() : kGammaRuleVersion;
    if (version < kGammaRuleVersion) {
        for (int i = 0; i < 256; i++)
            m_gamma[i] = uint8_t(255.0 * std::pow(i / 256.0, e));
    } else {
        if (std::fabs(e - 1.0) < 0.05)
            e = 1.0;
        for (int i = 0; i < 256; i++)
            m_gamma[i] = uint8_t(255.0 * std::pow(i / 255.0, e));
    }
    return true;
}

bool PngDecoder::Decode(bool reducedFormat)
{
    if (!m_header || !m_bitmap)
        return false;
    m_reducedFormat = reducedFormat && !m_hasAlpha;
    const int first = m_interlace ? 1 : 0;
    const int last = m_interlace ? 7 : 0;
    int64_t total = 0;
    for (int pass = first; pass <= last; pass++) {
        // Each product checked before it is formed: a row of 2^33 bytes
        // times 2^30 rows does not fit 64 bits either.
        if (m_rows[pass] > 0 && m_rowBytes[pass] > (kMaxInflateBytes - total) / m_rows[pass])
            return false;
        total += m_rowBytes[pass] * m_rows[pass];
    }
    uint8_t* buffer = static_cast<uint8_t*>(vxAllocFlags(size_t(total), VXgc::kAllocZero | VXgc::kAllocCanFail));
    if (!buffer)
        return false;

    z_stream zs;
    memset(&zs, 0, sizeof(zs));
    bool inflating = false;
    bool ok = true;
    int64_t produced = 0;
    ChunkHeader chunk;
    while (ok && ReadChunk(chunk) >= 0) {
        switch (chunk.type) {
        case kIDAT: {
            if (!inflating) {
                if (inflateInit(&zs) != Z_OK) {
                    ok = false;
                    break;
                }
                inflating = true;
            }
            if (chunk.length == 0)
                break;
            zs.next_in = const_cast<Bytef*>(chunk.data);
            zs.avail_in = chunk.length;
            zs.next_out = buffer + produced;
            zs.avail_out = uInt(total - produced);
            const int result = inflate(&zs, Z_SYNC_FLUSH);
            produced = total - zs.avail_out;
            ok = result == Z_OK || result == Z_STREAM_END;
            break;
        }
        case kPLTE:
            ok = HandlePalette(chunk);
            m_sawPalette = true;
            break;
        case kTRNS: ok = HandleTransparency(chunk); break;
        case kGAMA: ok = HandleGamma(chunk); break;
        default: break;
        }
    }
    if (ok && (!inflating || (m_colorType == kIndexed && !m_sawPalette)))
        ok = false; // no image data, or indices without colours
    if (ok) {
        const int format = m_reducedFormat ? ImageStore::kRgb565 : ImageStore::kArgb32;
        ok = m_bitmap->Create(format, m_width, m_height, nullptr);
    }
    if (ok) {
        m_bitmap->SetHasAlpha(m_hasAlpha != 0);
        m_pixels = m_bitmap->Acquire();
        m_pitch = m_bitmap->RowBytes();
        ok = m_pixels != nullptr;
        if (ok) {
            // Rows never inflated stay zero: they show as transparent black.
            memset(m_pixels, 0, size_t(int64_t(m_pitch) * m_height));
            int64_t offset = 0;
            for (int pass = first; pass <= last; pass++) {
                EmitPass(pass, buffer + offset);
                offset += m_rowBytes[pass] * m_rows[pass];
            }
        }
        m_bitmap->Release();
        m_pixels = nullptr;
    }
    if (inflating)
        inflateEnd(&zs);
    vxFree(buffer);
    return ok;
}

void PngDecoder::EmitPass(int pass, const uint8_t* buffer)
{
    m_interlace = pass;
    const int64_t stride = m_rowBytes[pass];
    const int bpp = m_pixelBytes < 1 ? 1 : m_pixelBytes;
    const uint8_t* prior = nullptr;
    for (int64_t y = 0; y < m_rows[pass]; y++) {
        uint8_t* row = const_cast<uint8_t*>(buffer) + y * stride;
        Unfilter(row[0], row + 1, prior, stride - 1, bpp);
        EmitRow(row + 1, int(y));
        prior = row + 1;
    }
}

void PngDecoder::EmitRow(const uint8_t* row, int y)
{
    const int64_t n = m_rowBytes[m_interlace] - 1;
    if (m_bitDepth < 8) {
        // Packed grey or palette samples, most significant first; the ones
        // past the width are dropped by SetPixel.
        const int perByte = 8 / m_bitDepth;
        const int sampleMask = (1 << m_bitDepth) - 1;
        const uint32_t greyScale = m_bitDepth == 1 ? 0xFF : m_bitDepth == 2 ? 0x55 : 0x11;
        int x = 0;
        for (int64_t i = 0; i < n; i++) {
            for (int k = perByte - 1; k >= 0; k--, x++) {
                const uint32_t v = (row[i] >> (k * m_bitDepth)) & sampleMask;
                SetPixel(m_colorType == kIndexed ? m_palette[v] : 0xFF000000u | v * greyScale * 0x010101u, x, y);
            }
        }
        return;
    }
    const int step = m_bitDepth / 8; // 16-bit samples: their high byte
    int x = 0;
    for (int64_t i = 0; i + m_pixelBytes <= n; i += m_pixelBytes, x++) {
        const uint8_t* p = row + i;
        uint32_t argb;
        switch (m_colorType) {
        case kGrey: argb = 0xFF000000u | p[0] * 0x010101u; break;
        case kIndexed: argb = m_palette[p[0]]; break;
        case kGreyAlpha: argb = uint32_t(p[step]) << 24 | p[0] * 0x010101u; break;
        case kRgb: argb = 0xFF000000u | p[0] << 16 | p[step] << 8 | p[2 * step]; break;
        default: argb = uint32_t(p[3 * step]) << 24 | p[0] << 16 | p[step] << 8 | p[2 * step]; break;
        }
        SetPixel(argb, x, y);
    }
}

void PngDecoder::SetPixel(uint32_t argb, int x, int y)
{
    if (m_interlace) {
        x = x * kXStep[m_interlace] + kXStart[m_interlace];
        y = y * kYStep[m_interlace] + kYStart[m_interlace];
    }
    if (x >= m_width || y >= m_height)
        return;
    if (m_transparentColor && ((argb ^ m_transparentColor) & 0x00FFFFFF) == 0) {
        argb = 0;
    } else {
        if (m_gamma[255])
            argb = (argb & 0xFF000000u) | uint32_t(m_gamma[(argb >> 16) & 0xFF]) << 16 |
                   uint32_t(m_gamma[(argb >> 8) & 0xFF]) << 8 | m_gamma[argb & 0xFF];
        argb = PremultiplyArgb(argb);
    }
    uint8_t* row = m_pixels + int64_t(y) * m_pitch;
    if (m_reducedFormat)
        m_bitmap->Dither565(y, x, 1, &argb, reinterpret_cast<uint16_t*>(row) + x);
    else
        reinterpret_cast<uint32_t*>(row)[x] = argb;
}
