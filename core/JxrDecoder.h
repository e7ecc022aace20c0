#pragma once

// JPEG XR images through the system's jxrlib: the container is opened over
// the file bytes, its image ranges are checked against the file, and the
// image is decoded through jxrlib's format converter to 32-bit pixels that
// are premultiplied into the pixel store. jxrlib writes whole 16 x 16
// blocks, so it decodes into a scratch area rounded up to them, and only the
// image's own size is copied into the store.

#include <cstdint>

class ImageStore;
class CorePlayer;
struct tagPKImageDecode;
struct WMPStream;

class JxrDecoder {
public:
    // player supplies the bitmap-size limit (null: only the store's limits).
    JxrDecoder(const uint8_t* data, int32_t length, ImageStore* bitmap, CorePlayer* player = nullptr);
    ~JxrDecoder();
    JxrDecoder(const JxrDecoder&) = delete;
    JxrDecoder& operator=(const JxrDecoder&) = delete;

    bool ReadHeader();
    bool Decode();

    int GetWidth() const { return m_width; }
    int GetHeight() const { return m_height; }

private:
    void FreeContainer();
    bool RangesInsideFile() const;
    // One converted pixel: bytes long, colour bytes at these offsets, alpha
    // at its offset or -1 (opaque).
    bool CopyPixels(const uint8_t* scratch, int32_t scratchStride, int bytes, int red, int green, int blue,
                    int alpha);

    int32_t m_pixelsAcquired = 0;
    ImageStore* m_bitmap;
    tagPKImageDecode* m_container = nullptr;
    WMPStream* m_stream = nullptr;
    int32_t m_width = 0;
    int32_t m_height = 0;
    const uint8_t* m_data;
    int32_t m_length;
    CorePlayer* m_player;
};
