#pragma once

// The player's PNG reader on zlib's inflate: the header and size for sizing
// a movie, and the image as premultiplied 32-bit ARGB pixels (or dithered
// 16-bit ones on request). Chunk CRCs are checked; of the ancillary chunks
// only PLTE, tRNS and gAMA are used.

#include <cstdint>

class ImageStore;
class CorePlayer;

class PngDecoder {
public:
    // bitmap may be null for header-only use; player supplies the image-size
    // limit and the SWF version of the gamma rule (null: no player limit,
    // the newest rule).
    PngDecoder(const uint8_t* data, int32_t length, ImageStore* bitmap, CorePlayer* player = nullptr);
    ~PngDecoder();
    PngDecoder(const PngDecoder&) = delete;
    PngDecoder& operator=(const PngDecoder&) = delete;

    bool ReadHeader();
    bool Decode(bool reducedFormat);

    int GetWidth() const { return m_width; }
    int GetHeight() const { return m_height; }
    bool HasAlpha() const { return m_hasAlpha != 0; }

private:
    enum { kPasses = 8 };
    struct ChunkHeader {
        uint32_t type;
        const uint8_t* data;
        uint32_t length;
    };

    // Data length of the next chunk (type and data in out), or -1 on missing
    // data, a CRC mismatch or IEND.
    int64_t ReadChunk(ChunkHeader& out);
    uint32_t Crc(const uint8_t* p, uint32_t n) const;
    void ComputePasses();
    bool HandlePalette(const ChunkHeader& chunk);
    bool HandleTransparency(const ChunkHeader& chunk);
    bool HandleGamma(const ChunkHeader& chunk);
    void EmitPass(int pass, const uint8_t* buffer);
    void EmitRow(const uint8_t* row, int y);
    void SetPixel(uint32_t argb, int x, int y);

    ImageStore* m_bitmap;
    CorePlayer* m_player;

    int32_t m_pos = 0;
    int32_t m_length;
    const uint8_t* m_data;

    uint32_t m_transparentColor = 0;
    int32_t m_hasAlpha = 0;
    int32_t m_interlace = 0; // also the current pass while decoding
    int32_t m_width = 0;
    int32_t m_height = 0;
    int32_t m_colorType = 0;
    int32_t m_bitDepth = 0;
    // Per pass (0: not interlaced), in 64 bits: a width of 2^31 - 1 at 16-bit
    // RGBA does not fit 32.
    int64_t m_rowBytes[kPasses] = {};
    int64_t m_rows[kPasses] = {};
    int32_t m_pixelBytes = 0;
    bool m_reducedFormat = false;
    bool m_sawPalette = false;

    uint32_t m_palette[256] = {};
    uint8_t m_gamma[256] = {};
    const uint8_t* m_header = nullptr;

    // The store's pixels while decoding.
    uint8_t* m_pixels = nullptr;
    int32_t m_pitch = 0;
};
