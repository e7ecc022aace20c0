#pragma once

// The player's GIF reader: the logical screen size for sizing a movie, and
// the first image of the file decoded into an 8-bit palette store the size
// of the logical screen. Later images and all extensions other than the
// transparency of the graphic control block are not shown.

#include <cstdint>

class ImageStore;
class CorePlayer;

class GifDecoder {
public:
    // bitmap may be null for header-only use; player supplies the bitmap-size
    // limit (null: only the store's own limits).
    GifDecoder(const uint8_t* data, int32_t length, ImageStore* bitmap, CorePlayer* player = nullptr);
    ~GifDecoder();
    GifDecoder(const GifDecoder&) = delete;
    GifDecoder& operator=(const GifDecoder&) = delete;

    bool ReadHeader();
    bool ReadFrame();

    int GetWidth() const { return m_screenWidth; }
    int GetHeight() const { return m_screenHeight; }

private:
    enum { kMaxCodes = 4096, kMaxCodeBits = 12 };
    // ReadCode's answers besides a code.
    enum { kCodeEndOfData = -1, kCodeMissing = -2 };

    bool ReadBytes(void* dst, int n);
    bool ReadByte(uint8_t& b) { return ReadBytes(&b, 1); }
    bool ReadColorTable(int count, uint32_t* table);
    int ReadSubBlock(uint8_t* dst);
    bool SkipSubBlocks();
    int ReadCode(int n);
    bool DecodeImage(int left, int top, int width, int height, uint32_t* table, bool interlaced);
    bool DecodeCodes(uint8_t* pixels, int32_t pitch, int left, int top, int width, int height,
                     uint32_t tableCount, bool interlaced);

    // input
    int32_t m_pos = 0;
    int32_t m_length;
    const uint8_t* m_data;

    ImageStore* m_bitmap;
    CorePlayer* m_player;

    // LZW work area, one allocation: prefix (u16), suffix, output stack and
    // the current data sub-block.
    uint8_t* m_work = nullptr;
    uint16_t* m_prefix = nullptr;
    uint8_t* m_suffix = nullptr;
    uint8_t* m_stack = nullptr;
    uint8_t* m_block = nullptr;
    uint16_t m_blockPos = 0;
    uint16_t m_blockLeft = 0;
    uint32_t m_bitBuffer = 0;
    int m_bitCount = 0;

    uint16_t m_screenWidth = 0;
    uint16_t m_screenHeight = 0;
    uint8_t m_background = 0;
    uint16_t m_globalTableSize = 0;
    int16_t m_transparent = -1;

    // Entry count, then 256 entries 0xAARRGGBB: the layout the store takes.
    uint32_t m_globalTable[257] = {};
    uint32_t m_localTable[257] = {};
};
