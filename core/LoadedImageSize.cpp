#include "core/LoadedImageSize.h"

#include <cstring>

namespace {
uint32_t BigEndian16(const uint8_t* p) { return uint32_t(p[0]) << 8 | p[1]; }
uint32_t BigEndian32(const uint8_t* p) { return uint32_t(p[0]) << 24 | p[1] << 16 | p[2] << 8 | p[3]; }

bool ReadPngSize(const uint8_t* p, int32_t n, uint32_t* w, uint32_t* h)
{
    static const uint8_t kSignature[8] = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
    // Signature, then the IHDR chunk: length 13, type, width, height.
    if (n < 24 || memcmp(p, kSignature, 8) != 0 || BigEndian32(p + 8) != 13 || memcmp(p + 12, "IHDR", 4) != 0)
        return false;
    *w = BigEndian32(p + 16);
    *h = BigEndian32(p + 20);
    return true;
}

bool ReadGifSize(const uint8_t* p, int32_t n, uint32_t* w, uint32_t* h)
{
    if (n < 10 || (memcmp(p, "GIF87a", 6) != 0 && memcmp(p, "GIF89a", 6) != 0))
        return false;
    *w = p[6] | p[7] << 8;
    *h = p[8] | p[9] << 8;
    return true;
}

bool ReadJpegSize(const uint8_t* p, int32_t n, uint32_t* w, uint32_t* h)
{
    if (n < 4 || p[0] != 0xFF || p[1] != 0xD8)
        return false;
    int32_t at = 2;
    while (at + 4 <= n) {
        if (p[at] != 0xFF)
            return false;
        const uint8_t marker = p[at + 1];
        if (marker == 0xFF) { // fill byte
            at++;
            continue;
        }
        if (marker == 0xD8 || (marker >= 0xD0 && marker <= 0xD7) || marker == 0x01) {
            at += 2;
            continue;
        }
        const int32_t segment = static_cast<int32_t>(BigEndian16(p + at + 2));
        if (segment < 2)
            return false;
        const bool frameHeader = marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC;
        if (frameHeader) {
            if (segment < 7 || at + 9 > n)
                return false;
            *h = BigEndian16(p + at + 5);
            *w = BigEndian16(p + at + 7);
            return true;
        }
        if (marker == 0xD9 || marker == 0xDA)
            return false; // image data before any frame header
        if (segment > n - at - 2)
            return false;
        at += 2 + segment;
    }
    return false;
}
}

bool ReadLoadedImageSize(LoadedImageKind kind, const uint8_t* data, int32_t length, int32_t* width, int32_t* height)
{
    uint32_t w = 0, h = 0;
    bool ok = false;
    if (data && length > 0) {
        switch (kind) {
        case LoadedImageKind::kPng: ok = ReadPngSize(data, length, &w, &h); break;
        case LoadedImageKind::kGif: ok = ReadGifSize(data, length, &w, &h); break;
        case LoadedImageKind::kJpeg: ok = ReadJpegSize(data, length, &w, &h); break;
        case LoadedImageKind::kJpegXr: ok = false; break; // needs the JPEG XR decoder's header reader
        }
    }
    // Sides above the int range are refused here; the movie builder refuses
    // what its rectangle fields cannot hold.
    if (!ok || w == 0 || h == 0 || w > INT32_MAX || h > INT32_MAX)
        return false;
    *width = static_cast<int32_t>(w);
    *height = static_cast<int32_t>(h);
    return true;
}
