#pragma once

// The SWF byte and bit writer, and the synthetic movies through which a
// loaded image takes the ordinary movie path: the loader wraps the image in
// a small uncompressed SWF file in memory and pushes that file as if it had
// arrived over the network.
//
// The writer never fails loudly: a write that cannot get space is dropped and
// `Failed` turns true; builders check it once at the end and hand nothing
// over instead of a short file.

#include <cstdint>

class SwfWriter {
public:
    SwfWriter() = default;
    ~SwfWriter();
    SwfWriter(const SwfWriter&) = delete;
    SwfWriter& operator=(const SwfWriter&) = delete;

    bool EnsureSpace(int32_t n);
    void PutByte(uint32_t v);
    void PutU16(uint32_t v);
    void PutU32(uint32_t v);
    void PutBytes(const uint8_t* p, int32_t n);

    // Starts a bit-field record.
    void ResetBits()
    {
        bitsFree = 8;
        bitAcc = 0;
    }
    // The low n bits of value, most significant first (n up to 32).
    void PutBits(uint32_t value, int n);
    void FlushBits();

    void BeginTag(int code, bool longForm);
    // A short-form tag whose body is longer than 62 bytes cannot be written;
    // it marks the writer failed.
    void EndTag();

    // RECT with field width at least 15 bits, flushed.
    void WriteRect(int32_t xmin, int32_t xmax, int32_t ymin, int32_t ymax);
    // Straight edge records of a shape (bits only, no flush).
    void WriteStraightEdge(int32_t delta, bool vertical);
    // The bitmap-fill matrix that maps one bitmap pixel to 20 twips.
    void WriteTwipsScaleMatrix();

    // Patches a u32 at an offset already written.
    void PatchU32(int32_t at, uint32_t v);

    const uint8_t* Bytes() const { return bytes; }
    int32_t Length() const { return len; }
    bool Failed() const { return failed; }
    // Hands the block to the caller (FreeBytes); the writer is empty after.
    uint8_t* Detach(int32_t* lengthOut);

    // Signed bit width of |v|: its bit length plus one (v = 0 gives 1).
    static int SignedBitWidth(uint32_t magnitude);

    // Fields, in this order.
    int32_t bitsFree = 8;
    int32_t bitAcc = 0;
    uint8_t* bytes = nullptr;
    int32_t len = 0;
    int32_t capacity = 0;
    int32_t tagCode = 0;
    int32_t tagStart = 0;
    uint8_t longForm = 0;

private:
    bool failed = false;
};

// The kinds of loaded data that become synthetic movies.
enum class LoadedImageKind { kJpeg, kPng, kGif, kJpegXr };

// Largest image side a synthetic movie can describe: the side in twips must
// fit the 5-bit field widths of rectangles and moves (at most 31-bit signed
// values), with room for the centring offset.
constexpr int32_t kMaxSyntheticImageSide = 0x3FFFFFFF / 20;

struct ImageMovieOptions {
    int swfVersion = 6;
    // The image-sprite form, used for loads of a script Loader; the
    // deblocking factor comes with it.
    bool imageSprite = false;
    double deblocking = 0;
};

// Builds the synthetic movie around an image of width x height pixels.
// Null (nothing built) for a side of 0 or above kMaxSyntheticImageSide, for
// an image whose file would not fit the movie's length field, or when memory
// runs out.
uint8_t* BuildImageMovie(LoadedImageKind kind, const uint8_t* image, int32_t imageLength, int32_t width,
                         int32_t height, const ImageMovieOptions& options, int32_t* lengthOut);

// Builds the movie around a whole MP3 file: a one-pixel stage and the loaded
// sound definition (44.1 kHz, 16-bit stereo as far as the movie says; the
// frames say the rest), holding the bytes from the first frame on. A file
// without frames is wrapped whole with a sample count of 0.
uint8_t* BuildMp3Movie(const uint8_t* mp3, int32_t length, int swfVersion, int32_t* lengthOut);
