#include "core/SwfWriter.h"

#include "core/Geometry.h"
#include "core/Mp3Scan.h"
#include "core/SwfStream.h"
#include "core/SwfTags.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <initializer_list>

SwfWriter::~SwfWriter()
{
    FreeBytes(bytes);
}

bool SwfWriter::EnsureSpace(int32_t n)
{
    if (n < 0) {
        failed = true;
        return false;
    }
    const int64_t needed = int64_t(len) + n;
    if (needed <= capacity)
        return true;
    // Doubling up to 64 KiB, then 64 KiB steps; 1 KiB of slack when one
    // write needs more. Computed in 64 bits and refused beyond the int range
    // of the length fields.
    int64_t grown = capacity > 0x10000 ? int64_t(capacity) + 0x10000 : int64_t(capacity) * 2;
    if (grown <= 255)
        grown = 256;
    if (grown < needed)
        grown = needed + 1024;
    if (grown > INT32_MAX) {
        failed = true;
        return false;
    }
    uint8_t* fresh = AllocBytes(static_cast<size_t>(grown));
    if (!fresh) {
        failed = true;
        return false;
    }
    if (len)
        memcpy(fresh, bytes, static_cast<size_t>(len));
    FreeBytes(bytes);
    bytes = fresh;
    capacity = static_cast<int32_t>(grown);
    return true;
}

void SwfWriter::PutBytes(const uint8_t* p, int32_t n)
{
    if (n <= 0 || !EnsureSpace(n))
        return;
    memcpy(bytes + len, p, static_cast<size_t>(n));
    len += n;
}

void SwfWriter::PutByte(uint32_t v)
{
    const uint8_t b = static_cast<uint8_t>(v);
    PutBytes(&b, 1);
}

void SwfWriter::PutU16(uint32_t v)
{
    const uint8_t b[2] = {static_cast<uint8_t>(v), static_cast<uint8_t>(v >> 8)};
    PutBytes(b, 2);
}

void SwfWriter::PutU32(uint32_t v)
{
    const uint8_t b[4] = {static_cast<uint8_t>(v), static_cast<uint8_t>(v >> 8), static_cast<uint8_t>(v >> 16),
                          static_cast<uint8_t>(v >> 24)};
    PutBytes(b, 4);
}

void SwfWriter::PatchU32(int32_t at, uint32_t v)
{
    if (at < 0 || at > len - 4)
        return;
    for (int i = 0; i < 4; i++)
        bytes[at + i] = static_cast<uint8_t>(v >> (8 * i));
}

void SwfWriter::PutBits(uint32_t value, int n)
{
    if (n <= 0)
        return;
    if (n > 32)
        n = 32;
    uint32_t v = n == 32 ? value : value & ((1u << n) - 1);
    while (n > bitsFree) {
        // A full byte stays in the accumulator until more bits or the flush.
        if (bitsFree == 0) {
            PutByte(static_cast<uint32_t>(bitAcc));
            bitAcc = 0;
            bitsFree = 8;
            continue;
        }
        n -= bitsFree;
        bitAcc |= static_cast<int32_t>(v >> n);
        v &= n == 32 ? ~0u : (1u << n) - 1;
        PutByte(static_cast<uint32_t>(bitAcc));
        bitAcc = 0;
        bitsFree = 8;
    }
    bitsFree -= n;
    bitAcc |= static_cast<int32_t>(v << bitsFree);
}

void SwfWriter::FlushBits()
{
    if (bitsFree < 8)
        PutByte(static_cast<uint32_t>(bitAcc));
    bitsFree = 8;
    bitAcc = 0;
}

void SwfWriter::BeginTag(int code, bool longFormTag)
{
    tagCode = code;
    longForm = longFormTag ? 1 : 0;
    tagStart = len;
    PutU16(0);
    if (longForm)
        PutU32(0);
}

void SwfWriter::EndTag()
{
    const int32_t header = longForm ? 6 : 2;
    const int32_t body = len - tagStart - header;
    if (body < 0) {
        failed = true;
        return;
    }
    const uint32_t code = static_cast<uint32_t>(tagCode) << 6;
    if (longForm) {
        bytes[tagStart] = static_cast<uint8_t>(code | 0x3F);
        bytes[tagStart + 1] = static_cast<uint8_t>((code | 0x3F) >> 8);
        PatchU32(tagStart + 2, static_cast<uint32_t>(body));
    } else if (body > 62) {
        // 63 would read as the long-form marker; more does not fit 6 bits.
        failed = true;
    } else {
        bytes[tagStart] = static_cast<uint8_t>(code | static_cast<uint32_t>(body));
        bytes[tagStart + 1] = static_cast<uint8_t>(code >> 8);
    }
    tagCode = 0;
}

int SwfWriter::SignedBitWidth(uint32_t magnitude)
{
    int bits = 0;
    while (magnitude) {
        bits++;
        magnitude >>= 1;
    }
    return bits + 1;
}

void SwfWriter::WriteRect(int32_t xmin, int32_t xmax, int32_t ymin, int32_t ymax)
{
    ResetBits();
    uint32_t largest = Magnitude(xmin);
    for (int32_t v : {xmax, ymin, ymax})
        if (Magnitude(v) > largest)
            largest = Magnitude(v);
    int nbits = SignedBitWidth(largest);
    if (nbits < 15)
        nbits = 15;
    if (nbits > 31) {
        // The 5-bit width field cannot describe it.
        failed = true;
        return;
    }
    PutBits(static_cast<uint32_t>(nbits), 5);
    for (int32_t v : {xmin, xmax, ymin, ymax})
        PutBits(static_cast<uint32_t>(v), nbits);
    FlushBits();
}

void SwfWriter::WriteStraightEdge(int32_t delta, bool vertical)
{
    constexpr int32_t kLargest = 0x7FFF;
    while (delta > kLargest || delta < -kLargest) {
        const int32_t step = delta > 0 ? kLargest : -kLargest;
        PutBits(1, 1);
        PutBits(1, 1);
        PutBits(14, 4);
        PutBits(0, 1);
        PutBits(vertical ? 1 : 0, 1);
        PutBits(static_cast<uint32_t>(step), 16);
        delta -= step;
    }
    int t = SignedBitWidth(Magnitude(delta));
    if (t < 2)
        t = 2;
    PutBits(1, 1);
    PutBits(1, 1);
    PutBits(static_cast<uint32_t>(t - 2), 4);
    PutBits(0, 1);
    PutBits(vertical ? 1 : 0, 1);
    PutBits(static_cast<uint32_t>(delta), t);
}

void SwfWriter::WriteTwipsScaleMatrix()
{
    static const uint8_t kMatrix[7] = {0xD9, 0x40, 0x00, 0x05, 0x00, 0x00, 0x00};
    PutBytes(kMatrix, 7);
}

uint8_t* SwfWriter::Detach(int32_t* lengthOut)
{
    uint8_t* out = bytes;
    *lengthOut = len;
    bytes = nullptr;
    len = capacity = 0;
    return out;
}

// ---------------------------------------------------------------------------
// Synthetic image movies

namespace {
// JPEG data is prefixed by an end-of-image and start-of-image marker pair,
// which older decoders of these tags expect before the stream.
const uint8_t kJpegPrefix[4] = {0xFF, 0xD9, 0xFF, 0xD8};

void WriteImageForm(SwfWriter& w, LoadedImageKind kind, const uint8_t* image, int32_t imageLength, int32_t tw,
                    int32_t th, int version)
{
    w.BeginTag(stagDefineBitsJPEG2, true);
    w.PutU16(1);
    if (kind == LoadedImageKind::kJpeg)
        w.PutBytes(kJpegPrefix, 4);
    w.PutBytes(image, imageLength);
    w.EndTag();

    w.BeginTag(stagDefineShape, true);
    w.PutU16(2);
    w.WriteRect(0, tw, 0, th);
    w.PutByte(2);
    for (uint32_t bitmapId : {0xFFFFu, 1u}) {
        w.PutByte(version < 8 ? 0x41 : 0x43); // clipped bitmap; unsmoothed from 8 on
        w.PutU16(bitmapId);
        w.WriteTwipsScaleMatrix();
    }
    w.PutByte(0);    // line styles
    w.PutByte(0x20); // 2 fill bits, 0 line bits
    w.ResetBits();
    w.PutBits(0, 1);    // style change
    w.PutBits(0x05, 5); // new fill style 1, move-to
    const int moveBits = SwfWriter::SignedBitWidth(static_cast<uint32_t>(tw > th ? tw : th));
    w.PutBits(static_cast<uint32_t>(moveBits), 5);
    w.PutBits(static_cast<uint32_t>(tw), moveBits);
    w.PutBits(static_cast<uint32_t>(th), moveBits);
    w.PutBits(2, 2);
    w.WriteStraightEdge(-tw, false);
    w.WriteStraightEdge(-th, true);
    w.WriteStraightEdge(tw, false);
    w.WriteStraightEdge(th, true);
    w.PutBits(0, 6);
    w.FlushBits();
    w.EndTag();

    w.BeginTag(stagPlaceObject2, false);
    w.PutByte(0x02); // character present, no matrix
    w.PutU16(1);
    w.PutU16(2);
    // A centring matrix the flags do not announce; readers skip it.
    w.ResetBits();
    w.PutBits(0, 1);
    w.PutBits(0, 1);
    w.PutBits(16, 5);
    w.PutBits(static_cast<uint32_t>(-(tw >> 1)), 16);
    w.PutBits(static_cast<uint32_t>(-(th >> 1)), 16);
    w.FlushBits();
    w.EndTag();
}

void WriteImageSpriteForm(SwfWriter& w, LoadedImageKind kind, const uint8_t* image, int32_t imageLength, int32_t tw,
                          int32_t th, double deblocking)
{
    w.BeginTag(stagFileAttributes, true);
    w.PutU32(8);
    w.EndTag();

    const bool jpeg = kind == LoadedImageKind::kJpeg;
    w.BeginTag(stagDefineBitsJPEG4, true);
    w.PutU16(1);
    w.PutU32(static_cast<uint32_t>(imageLength) + 2 + (jpeg ? 4 : 0));
    const double scaled = deblocking * 256;
    const uint32_t deblock = !(scaled > 0) ? 0 : scaled >= 65535 ? 65535 : static_cast<uint32_t>(std::lround(scaled));
    w.PutU16(deblock);
    if (jpeg)
        w.PutBytes(kJpegPrefix, 4);
    w.PutBytes(image, imageLength);
    w.EndTag();

    w.BeginTag(stagPlaceImagePrivate, false);
    w.PutU16(1);
    w.PutU16(1);
    w.WriteRect(0, tw, 0, th);
    w.EndTag();
}
}

namespace {
// Header, stage rectangle, 12 frames per second, one frame.
void WriteMovieHeader(SwfWriter& w, int version, int32_t twipsWide, int32_t twipsHigh)
{
    w.PutBytes(reinterpret_cast<const uint8_t*>("FWS"), 3);
    w.PutByte(static_cast<uint32_t>(version));
    w.PutU32(0); // patched with the file's length
    w.WriteRect(0, twipsWide, 0, twipsHigh);
    w.PutU16(0x0C00);
    w.PutU16(1);
}

uint8_t* FinishMovie(SwfWriter& w, int32_t* lengthOut)
{
    if (w.Failed())
        return nullptr;
    w.PatchU32(4, static_cast<uint32_t>(w.Length()));
    return w.Detach(lengthOut);
}
}

uint8_t* BuildMp3Movie(const uint8_t* mp3, int32_t length, int swfVersion, int32_t* lengthOut)
{
    *lengthOut = 0;
    if (!mp3 || length < 0)
        return nullptr;
    const Mp3ScanResult scan = ScanMp3(mp3, length);
    // No frame found: no rate to divide by, and a count of 0.
    const double samples = scan.found && scan.sampleRate > 0 ? 44100.0 / scan.sampleRate * scan.totalSamples + 0.5 : 0;
    const uint32_t sampleCount = samples >= 4294967295.0 ? 0xFFFFFFFFu : static_cast<uint32_t>(samples);

    SwfWriter w;
    WriteMovieHeader(w, swfVersion < 7 ? 6 : swfVersion, 20, 20);
    w.BeginTag(kTagLoadedMp3Sound, true);
    w.PutU16(1);
    w.PutByte(0x2F); // MP3, 44 kHz, 16-bit, stereo
    w.PutU32(sampleCount);
    w.PutU16(0); // seek samples
    w.PutBytes(mp3 + scan.start, length - scan.start);
    w.EndTag();
    return FinishMovie(w, lengthOut);
}

uint8_t* BuildImageMovie(LoadedImageKind kind, const uint8_t* image, int32_t imageLength, int32_t width,
                         int32_t height, const ImageMovieOptions& options, int32_t* lengthOut)
{
    *lengthOut = 0;
    if (width <= 0 || height <= 0 || width > kMaxSyntheticImageSide || height > kMaxSyntheticImageSide
        || imageLength < 0 || !image)
        return nullptr;
    const int32_t tw = width * 20;
    const int32_t th = height * 20;

    int version = options.swfVersion;
    if (options.imageSprite)
        version = version < 9 ? 9 : version;
    else if (version < 7)
        version = 6;

    SwfWriter w;
    WriteMovieHeader(w, version, tw, th);
    if (options.imageSprite)
        WriteImageSpriteForm(w, kind, image, imageLength, tw, th, options.deblocking);
    else
        WriteImageForm(w, kind, image, imageLength, tw, th, version);
    w.BeginTag(stagShowFrame, false);
    w.EndTag();
    return FinishMovie(w, lengthOut);
}
