#pragma once

// All JPEG data of the player goes through JpegDecoder, a thin wrapper over
// the system's libjpeg: bitmap tags (with a movie's shared tables), loaded
// JPEG files and camera frames. It decodes straight into a pixel store in
// 32-bit or dithered 16-bit form and can smooth block edges with the
// player's deblocking filter.
//
// libjpeg reports errors through an exit hook that must not return; ours
// jumps back into the operation of this class that called the library. No
// C++ object with a destructor lives between those points: the decoder's
// buffers are plain members freed by name after the jump.

#include <csetjmp>
#include <cstddef>
#include <cstdint>
#include <cstdio>

#include <jpeglib.h>

class ImageStore;
class CorePlayer;

// The bytes a decoder reads: data[pos .. end). The decoder moves pos as it
// consumes them and leaves it after the image (and any APP segments that
// follow it) when a decode finishes.
struct JpegSource {
    const uint8_t* data;
    int32_t pos;
    int32_t end;
};

// Deblocking strength (8.8 fixed point) from the private marker (when
// present) and the tag's parameter; false when deblocking is off.
bool JpegDeblockStrength(bool hasMarker, uint16_t marker, uint16_t param, uint32_t* strength);

// Thresholds from the first two quantisation tables (null: missing).
void JpegDeblockThresholds(const uint16_t* luma, const uint16_t* chroma, uint32_t strength, int* lumaThreshold,
                           int* chromaThreshold);

// The two-pass edge filter over a padded plane of blocksAcross x blocksDown
// 8 x 8 blocks (stride bytes a row); scratch holds as many bytes.
void JpegDeblock(int stride, int blocksAcross, int blocksDown, uint8_t* plane, uint8_t* scratch, int threshold);

class JpegDecoder {
public:
    enum { kInputBufferBytes = 512, kMaxOutputSide = 65500 };

    // Zero-fills the object: before Open and after Close.
    void Init();
    bool Open(JpegSource* source, bool* badHuffman);
    void SetSource(JpegSource* source);
    // Header only: the store's format, size and row bytes for the image.
    bool ReadInfo(ImageStore* store, bool want16Bit);
    // player supplies the bitmap-size limit (null: only the output limit).
    bool Decode(ImageStore* store, bool* badHuffman, uint16_t deblockParam, bool want16Bit, int reduction,
                CorePlayer* player = nullptr);
    int GetWidth() const { return int(m_info.image_width); }
    int GetHeight() const { return int(m_info.image_height); }
    void Close();

    // The library's hooks; public for its C callbacks only.
    struct ErrorManager {
        jpeg_error_mgr pub;
        jmp_buf jump;
    };
    static void ErrorExit(j_common_ptr info);
    static void EmitMessage(j_common_ptr info, int level);
    static void OutputMessage(j_common_ptr info);
    static void InitSource(j_decompress_ptr info);
    static boolean FillInput(j_decompress_ptr info);
    static void SkipInput(j_decompress_ptr info, long count);
    static void TermSource(j_decompress_ptr info);

private:
    static JpegDecoder* From(j_decompress_ptr info);
    // Reads the image header unless Open or ReadInfo already did.
    bool ReadImageHeader();
    void FindMarkerStrength();
    bool DecodeRows(ImageStore* store);
    bool DecodeDeblocked(ImageStore* store, uint32_t strength);
    void FreeBuffers();
    int LastError() const { return -int(m_error.pub.msg_code); }

    jpeg_decompress_struct m_info;
    ErrorManager m_error;
    jpeg_source_mgr m_sourceManager;
    JpegSource* m_source;
    uint8_t m_buffer[kInputBufferBytes];
    bool m_created;
    bool m_fakeEnd;       // the buffer holds the end-of-image bytes the fill hook made up
    bool m_imageHeaderRead; // the library stands at the image's first scan
    bool m_hasMarker;
    uint16_t m_markerStrength;
    // Buffers of one decode, freed after it (also after an error jump).
    uint8_t* m_row;
    size_t m_convertedOffset; // the 32-bit row after the library's row in m_row
    uint8_t* m_planes[3];
    uint8_t* m_scratch;
    ImageStore* m_lockedStore; // a use of its pixels is held
};
