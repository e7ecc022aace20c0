#include "core/GifDecoder.h"

#include "core/ImageSizeLimit.h"
#include "core/ImageStore.h"
#include "vxgc/VXAlloc.h"

#include <cstring>

namespace {

constexpr size_t kPrefixBytes = 4096 * sizeof(uint16_t);
constexpr size_t kSuffixBytes = 4096;
constexpr size_t kStackBytes = 4097; // a chain of 4096 plus its first byte
constexpr size_t kBlockBytes = 256;

enum : uint8_t {
    kExtensionIntroducer = 0x21,
    kImageSeparator = 0x2C,
    kTrailer = 0x3B,
    kGraphicControlLabel = 0xF9,
};

enum : uint8_t {
    kPackedHasTable = 0x80,
    kPackedInterlaced = 0x40,
    kPackedTableSize = 0x07,
    kControlHasTransparency = 0x01,
};

inline uint16_t ReadU16(const uint8_t* p) { return uint16_t(p[0] | (p[1] << 8)); }

// Interlaced row order: four passes of (first row, step).
constexpr int kPassStart[4] = {0, 4, 2, 1};
constexpr int kPassStep[4] = {8, 8, 4, 2};

} // namespace

GifDecoder::GifDecoder(const uint8_t* data, int32_t length, ImageStore* bitmap, CorePlayer* player)
    : m_length(length < 0 ? 0 : length), m_data(data), m_bitmap(bitmap), m_player(player)
{
    m_work = static_cast<uint8_t*>(
        vxAllocFlags(kPrefixBytes + kSuffixBytes + kStackBytes + kBlockBytes, VXgc::kAllocZero | VXgc::kAllocCanFail));
    if (m_work) {
        m_prefix = reinterpret_cast<uint16_t*>(m_work);
        m_suffix = m_work + kPrefixBytes;
        m_stack = m_suffix + kSuffixBytes;
        m_block = m_stack + kStackBytes;
    }
}

GifDecoder::~GifDecoder() { vxFree(m_work); }

bool GifDecoder::ReadBytes(void* dst, int n)
{
    if (n < 0 || n > m_length - m_pos)
        return false;
    memcpy(dst, m_data + m_pos, size_t(n));
    m_pos += n;
    return true;
}

bool GifDecoder::ReadColorTable(int count, uint32_t* table)
{
    uint8_t rgb[256 * 3];
    if (!ReadBytes(rgb, count * 3))
        return false;
    table[0] = uint32_t(count);
    for (int i = 0; i < 256; i++)
        table[1 + i] = i < count ? 0xFF000000u | rgb[3 * i] << 16 | rgb[3 * i + 1] << 8 | rgb[3 * i + 2] : 0;
    return true;
}

int GifDecoder::ReadSubBlock(uint8_t* dst)
{
    uint8_t length;
    if (!ReadByte(length) || !ReadBytes(dst, length))
        return -1;
    return length;
}

bool GifDecoder::SkipSubBlocks()
{
    uint8_t scratch[256];
    for (;;) {
        const int n = ReadSubBlock(scratch);
        if (n <= 0)
            return n == 0;
    }
}

bool GifDecoder::ReadHeader()
{
    uint8_t head[13];
    if (!ReadBytes(head, 13))
        return false;
    if (memcmp(head, "GIF87a", 6) != 0 && memcmp(head, "GIF89a", 6) != 0)
        return false;
    m_screenWidth = ReadU16(head + 6);
    m_screenHeight = ReadU16(head + 8);
    const uint8_t packed = head[10];
    m_background = head[11];
    m_globalTableSize = uint16_t(2 << (packed & kPackedTableSize));
    if (packed & kPackedHasTable)
        return ReadColorTable(m_globalTableSize, m_globalTable);
    return true;
}

bool GifDecoder::ReadFrame()
{
    for (;;) {
        uint8_t introducer;
        if (!ReadByte(introducer))
            return false;
        if (introducer == kExtensionIntroducer) {
            uint8_t label;
            if (!ReadByte(label))
                return false;
            if (label == kGraphicControlLabel) {
                uint8_t control[5];
                if (!ReadBytes(control, 5) || control[0] != 4)
                    return false;
                if (control[1] & kControlHasTransparency)
                    m_transparent = control[4];
            }
            if (!SkipSubBlocks())
                return false;
            continue;
        }
        if (introducer != kImageSeparator)
            return false; // the trailer before any image included
        uint8_t desc[9];
        if (!ReadBytes(desc, 9))
            return false;
        uint32_t* table = m_globalTable;
        if (desc[8] & kPackedHasTable) {
            if (!ReadColorTable(2 << (desc[8] & kPackedTableSize), m_localTable))
                return false;
            table = m_localTable;
        }
        return DecodeImage(ReadU16(desc), ReadU16(desc + 2), ReadU16(desc + 4), ReadU16(desc + 6), table,
                           (desc[8] & kPackedInterlaced) != 0);
    }
}

int GifDecoder::ReadCode(int n)
{
    while (m_bitCount < n) {
        if (m_blockLeft == 0) {
            const int length = ReadSubBlock(m_block);
            if (length < 0)
                return kCodeMissing;
            if (length == 0)
                return kCodeEndOfData;
            m_blockPos = 0;
            m_blockLeft = uint16_t(length);
        }
        m_bitBuffer |= uint32_t(m_block[m_blockPos++]) << m_bitCount;
        m_blockLeft--;
        m_bitCount += 8;
    }
    const int code = int(m_bitBuffer & ((1u << n) - 1));
    m_bitBuffer >>= n;
    m_bitCount -= n;
    return code;
}

bool GifDecoder::DecodeImage(int left, int top, int width, int height, uint32_t* table, bool interlaced)
{
    if (!m_bitmap || !m_work)
        return false;
    if (!m_bitmap->HasPixels()) {
        // The screen size comes from the file: the player's limit first.
        if (!ImageSizeAllowed(m_player, m_screenWidth, m_screenHeight))
            return false;
        if (m_transparent >= 0)
            table[1 + m_transparent] = 0;
        if (!m_bitmap->Create(ImageStore::kPalette8, m_screenWidth, m_screenHeight, table))
            return false;
        m_bitmap->SetHasAlpha(m_transparent >= 0);
    }
    uint8_t* pixels = m_bitmap->Acquire();
    bool ok = false;
    if (pixels) {
        const int32_t pitch = m_bitmap->RowBytes();
        for (int y = 0; y < m_bitmap->Height(); y++)
            memset(pixels + int64_t(y) * pitch, m_background, size_t(m_bitmap->Width()));
        ok = DecodeCodes(pixels, pitch, left, top, width, height, table[0], interlaced);
    }
    m_bitmap->Release();
    return ok;
}

bool GifDecoder::DecodeCodes(uint8_t* pixels, int32_t pitch, int left, int top, int width, int height,
                             uint32_t tableCount, bool interlaced)
{
    uint8_t minCodeSize;
    if (!ReadByte(minCodeSize))
        return false;
    // Refused before it is used as a shift: codes are at most 12 bits wide.
    if (minCodeSize < 2 || minCodeSize > 11)
        return false;
    const int clearCode = 1 << minCodeSize;
    const int endCode = clearCode + 1;
    int nextFree = clearCode + 2;
    int codeWidth = minCodeSize + 1;
    int previous = -1; // none: at the start and after a clear code
    uint8_t firstByte = 0;
    for (int i = 0; i < clearCode; i++) {
        m_prefix[i] = 0;
        m_suffix[i] = uint8_t(i);
    }

    const uint8_t mask = tableCount ? uint8_t(tableCount - 1) : 0xFF;
    const int screenWidth = m_bitmap->Width();
    const int screenHeight = m_bitmap->Height();
    int x = 0;
    int y = interlaced ? kPassStart[0] : 0;
    int pass = 0;

    for (;;) {
        const int code = ReadCode(codeWidth);
        if (code == kCodeEndOfData)
            return true;
        if (code == kCodeMissing)
            return false;
        if (code == endCode)
            return SkipSubBlocks();
        if (code == clearCode) {
            codeWidth = minCodeSize + 1;
            nextFree = clearCode + 2;
            previous = -1;
            continue;
        }

        int sp = 0;
        int chain = code;
        if (code >= nextFree) {
            // Only the code about to be defined may be used early, and only
            // when there is a previous string to define it from.
            if (previous < 0)
                return false;
            m_stack[sp++] = firstByte;
            chain = previous;
        }
        while (chain >= clearCode) {
            if (chain >= kMaxCodes || sp >= kMaxCodes)
                return false;
            m_stack[sp++] = m_suffix[chain];
            chain = m_prefix[chain];
        }
        firstByte = uint8_t(chain);
        m_stack[sp++] = firstByte;

        if (previous >= 0) {
            // A full table must be cleared by the file before it grows.
            if (nextFree >= kMaxCodes)
                return false;
            m_prefix[nextFree] = uint16_t(previous);
            m_suffix[nextFree] = firstByte;
            nextFree++;
            if (nextFree == (1 << codeWidth) && codeWidth < kMaxCodeBits)
                codeWidth++;
        }
        previous = code;

        while (sp > 0) {
            const uint8_t index = m_stack[--sp] & mask;
            const int px = left + x;
            const int py = top + y;
            if (y < height && px < screenWidth && py < screenHeight)
                pixels[int64_t(py) * pitch + px] = index;
            // Past the last row nothing moves, so no counter can run away.
            if (y < height && ++x >= width) {
                x = 0;
                if (!interlaced) {
                    y++;
                } else {
                    y += kPassStep[pass];
                    while (y >= height && pass < 3) {
                        pass++;
                        y = kPassStart[pass];
                    }
                }
            }
        }
    }
}
