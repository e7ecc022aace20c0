#include "core/JpegDecoder.h"

#include "core/ImageSizeLimit.h"
#include "core/ImageStore.h"
#include "vxgc/VXAlloc.h"

#include <jerror.h>

#include <cstring>

namespace {

// The private deblocking marker: APP14 data "Vireo\0\0" then a big-endian
// u16 strength (8.8 fixed point).
constexpr int kMarkerApp14 = JPEG_APP0 + 14;
const uint8_t kDeblockSignature[7] = {'V', 'i', 'r', 'e', 'o', 0, 0};
// Long enough for the standard transform signature, which the library reads
// from the saved bytes.
constexpr unsigned kSavedApp14Bytes = 16;

constexpr int kPlaneBorder = 8;

inline uint8_t Clamp255(int v) { return uint8_t(v < 0 ? 0 : v > 255 ? 255 : v); }

uint32_t YccToArgb(int y, int cb, int cr)
{
    cb -= 128;
    cr -= 128;
    const int r = y + ((cr * 91881) >> 16);
    const int g = y - ((cb * 22554 + cr * 46802) >> 16);
    const int b = y + ((cb * 116130) >> 16);
    return 0xFF000000u | uint32_t(Clamp255(r)) << 16 | uint32_t(Clamp255(g)) << 8 | Clamp255(b);
}

// Inverted CMYK as the library delivers it for inverted-CMYK files: ink × black / 255.
inline uint32_t InkTimesBlack(uint32_t c, uint32_t k) { return (c * k + c * k / 256 + 1) >> 8; }

// One pass of the edge filter: reads rows x (blocksAcross x 8) samples of src
// and writes them transposed into dst (dstStride bytes a row).
void DeblockPass(const uint8_t* src, int srcStride, int rows, int blocksAcross, uint8_t* dst, int dstStride,
                 const int* ramp)
{
    for (int y = 0; y < rows; y++) {
        const uint8_t* line = src + int64_t(y) * srcStride;
        for (int block = 1; block < blocksAcross; block++) {
            const uint8_t* p = line + block * 8; // the edge lies between p[-1] and p[0]
            int out[8];
            int equal = 0;
            for (int k = -4; k < 3; k++)
                equal += p[k] == p[k + 1];
            if (equal > 5) {
                for (int k = -4; k < 4; k++)
                    out[k + 4] = (p[k - 3] + p[k - 2] + p[k - 1] + 2 * p[k] + p[k + 1] + p[k + 2] + p[k + 3] + 4) >> 3;
            } else {
                for (int k = -4; k < 4; k++)
                    out[k + 4] = p[k];
                const int d = (p[-2] - 3 * p[-1] + 3 * p[0] - p[1] + 4) >> 3;
                const int r = ramp[d + 256];
                out[3] = Clamp255(p[-1] + r);
                out[4] = Clamp255(p[0] - r);
            }
            for (int k = 0; k < 8; k++)
                dst[int64_t(block * 8 - 4 + k) * dstStride + y] = uint8_t(out[k]);
        }
    }
}

} // namespace

bool JpegDeblockStrength(bool hasMarker, uint16_t marker, uint16_t param, uint32_t* strength)
{
    const uint32_t base = hasMarker ? marker : 256;
    const bool on = hasMarker ? (marker != 0 || param != 0) : param != 0;
    uint32_t s = base;
    if (param != 0) {
        s = (uint32_t(param) * base) >> 8;
        if (s > 0xFFFF)
            s = 0xFFFF;
    }
    *strength = s;
    return on;
}

void JpegDeblockThresholds(const uint16_t* luma, const uint16_t* chroma, uint32_t strength, int* lumaThreshold,
                           int* chromaThreshold)
{
    uint64_t lumaSum = 0;
    uint64_t chromaSum = 0;
    for (int i = 0; i < 64; i++) {
        lumaSum += luma ? luma[i] : 0;
        chromaSum += chroma ? chroma[i] : 0;
    }
    const int tl = luma ? int(lumaSum * strength / 16384) : 0;
    *lumaThreshold = tl;
    *chromaThreshold = chroma ? int((tl + chromaSum) * strength / 16384) : tl;
}

void JpegDeblock(int stride, int blocksAcross, int blocksDown, uint8_t* plane, uint8_t* scratch, int threshold)
{
    int s = threshold / 4;
    if (s > 127)
        s = 127;
    int ramp[512];
    for (int x = -256; x < 256; x++) {
        const int ax = x < 0 ? -x : x;
        int r = 0;
        if (s >= 1 && ax < s)
            r = x;
        else if (s >= 1 && ax < 2 * s)
            r = (x < 0 ? -1 : 1) * (2 * s - ax);
        ramp[x + 256] = r;
    }
    const int rows = blocksDown * 8;
    DeblockPass(plane, stride, rows, blocksAcross, scratch, rows, ramp);
    DeblockPass(scratch, rows, blocksAcross * 8, blocksDown, plane, stride, ramp);
}

// ---- library hooks ----

JpegDecoder* JpegDecoder::From(j_decompress_ptr info) { return reinterpret_cast<JpegDecoder*>(info->client_data); }

void JpegDecoder::ErrorExit(j_common_ptr info)
{
    ErrorManager* manager = reinterpret_cast<ErrorManager*>(info->err);
    longjmp(manager->jump, 1);
}

void JpegDecoder::EmitMessage(j_common_ptr, int) {}
void JpegDecoder::OutputMessage(j_common_ptr) {}
void JpegDecoder::InitSource(j_decompress_ptr) {}

boolean JpegDecoder::FillInput(j_decompress_ptr info)
{
    JpegDecoder* self = From(info);
    JpegSource* source = self->m_source;
    int32_t n = 0;
    if (source && source->pos >= 0 && source->pos < source->end) {
        n = source->end - source->pos;
        if (n > kInputBufferBytes)
            n = kInputBufferBytes;
        memcpy(self->m_buffer, source->data + source->pos, size_t(n));
        source->pos += n;
    }
    self->m_fakeEnd = n == 0;
    if (n == 0) {
        // Cut-off data ends the image instead of failing it.
        self->m_buffer[0] = 0xFF;
        self->m_buffer[1] = JPEG_EOI;
        n = 2;
    }
    info->src->next_input_byte = self->m_buffer;
    info->src->bytes_in_buffer = size_t(n);
    return TRUE;
}

void JpegDecoder::SkipInput(j_decompress_ptr info, long count)
{
    if (count <= 0)
        return;
    jpeg_source_mgr* src = info->src;
    while (size_t(count) > src->bytes_in_buffer) {
        count -= long(src->bytes_in_buffer);
        FillInput(info);
    }
    src->next_input_byte += count;
    src->bytes_in_buffer -= size_t(count);
}

void JpegDecoder::TermSource(j_decompress_ptr info)
{
    JpegDecoder* self = From(info);
    JpegSource* source = self->m_source;
    if (!source)
        return;
    if (!self->m_fakeEnd)
        source->pos -= int32_t(info->src->bytes_in_buffer);
    info->src->bytes_in_buffer = 0;
    // APP segments after the image belong to it; the stream goes on after
    // them. A length below 2 cannot count itself and ends the walk.
    while (source->end - source->pos >= 4) {
        const uint8_t* p = source->data + source->pos;
        if (p[0] != 0xFF || p[1] < JPEG_APP0 || p[1] > JPEG_APP0 + 15)
            break;
        const int32_t length = p[2] << 8 | p[3];
        if (length < 2)
            break;
        source->pos = length + 2 > source->end - source->pos ? source->end : source->pos + length + 2;
    }
}

// ---- operations ----

void JpegDecoder::Init() { memset(static_cast<void*>(this), 0, sizeof(*this)); }

void JpegDecoder::FreeBuffers()
{
    if (m_lockedStore) {
        m_lockedStore->Release();
        m_lockedStore = nullptr;
    }
    vxFree(m_row);
    m_row = nullptr;
    for (uint8_t*& plane : m_planes) {
        vxFree(plane);
        plane = nullptr;
    }
    vxFree(m_scratch);
    m_scratch = nullptr;
}

bool JpegDecoder::Open(JpegSource* source, bool* badHuffman)
{
    m_info.err = jpeg_std_error(&m_error.pub);
    m_error.pub.error_exit = ErrorExit;
    m_error.pub.emit_message = EmitMessage;
    m_error.pub.output_message = OutputMessage;
    m_info.client_data = this;
    if (setjmp(m_error.jump)) {
        if (badHuffman && LastError() == -JERR_BAD_HUFF_TABLE)
            *badHuffman = true;
        return false;
    }
    // The installed library's own version and record size.
    jpeg_create_decompress(&m_info);
    m_info.client_data = this;
    m_created = true;
    m_sourceManager.init_source = InitSource;
    m_sourceManager.fill_input_buffer = FillInput;
    m_sourceManager.skip_input_data = SkipInput;
    m_sourceManager.resync_to_restart = jpeg_resync_to_restart;
    m_sourceManager.term_source = TermSource;
    m_sourceManager.bytes_in_buffer = 0;
    m_sourceManager.next_input_byte = nullptr;
    m_info.src = &m_sourceManager;
    m_source = source;
    jpeg_save_markers(&m_info, kMarkerApp14, kSavedApp14Bytes);
    // Tables alone (a movie's JPEGTables) are enough here.
    m_imageHeaderRead = jpeg_read_header(&m_info, FALSE) == JPEG_HEADER_OK;
    return true;
}

void JpegDecoder::SetSource(JpegSource* source)
{
    // An image header already read belongs to the old input; the tables stay.
    if (m_created && m_imageHeaderRead)
        jpeg_abort_decompress(&m_info);
    m_imageHeaderRead = false;
    m_source = source;
    m_sourceManager.bytes_in_buffer = 0;
    m_sourceManager.next_input_byte = nullptr;
    m_fakeEnd = false;
}

bool JpegDecoder::ReadImageHeader()
{
    if (!m_imageHeaderRead)
        m_imageHeaderRead = jpeg_read_header(&m_info, TRUE) == JPEG_HEADER_OK;
    return m_imageHeaderRead;
}

void JpegDecoder::FindMarkerStrength()
{
    m_hasMarker = false;
    for (jpeg_saved_marker_ptr m = m_info.marker_list; m; m = m->next) {
        if (m->marker == kMarkerApp14 && m->data_length >= 9 &&
            memcmp(m->data, kDeblockSignature, sizeof(kDeblockSignature)) == 0) {
            m_hasMarker = true;
            m_markerStrength = uint16_t(m->data[7] << 8 | m->data[8]);
            return;
        }
    }
}

bool JpegDecoder::ReadInfo(ImageStore* store, bool want16Bit)
{
    if (!m_created)
        return false;
    if (setjmp(m_error.jump)) {
        jpeg_abort_decompress(&m_info);
        m_imageHeaderRead = false;
        return false;
    }
    if (!ReadImageHeader())
        return false;
    store->Describe(want16Bit ? ImageStore::kRgb565 : ImageStore::kArgb32, int(m_info.image_width),
                         int(m_info.image_height));
    return true;
}

bool JpegDecoder::Decode(ImageStore* store, bool* badHuffman, uint16_t deblockParam, bool want16Bit, int reduction,
                         CorePlayer* player)
{
    if (!m_created || !store)
        return false;
    if (setjmp(m_error.jump)) {
        if (badHuffman && LastError() == -JERR_BAD_HUFF_TABLE)
            *badHuffman = true;
        FreeBuffers();
        jpeg_abort_decompress(&m_info);
        m_imageHeaderRead = false;
        return false;
    }
    if (!ReadImageHeader())
        return false;
    // Whatever happens below ends this image: the next decode reads a header.
    m_imageHeaderRead = false;
    // The image size comes from the file: the player's limit before any
    // buffer or store is made for it.
    if (!ImageSizeAllowed(player, m_info.image_width, m_info.image_height)) {
        jpeg_abort_decompress(&m_info);
        return false;
    }
    m_info.scale_num = 1;
    m_info.scale_denom = unsigned(reduction == 2 || reduction == 4 || reduction == 8 ? reduction : 1);

    FindMarkerStrength();
    uint32_t strength = 0;
    bool deblock = JpegDeblockStrength(m_hasMarker, m_markerStrength, deblockParam, &strength);
    if (deblock && m_info.jpeg_color_space == JCS_YCbCr)
        m_info.out_color_space = JCS_YCbCr;
    else if (deblock && m_info.jpeg_color_space == JCS_GRAYSCALE)
        m_info.out_color_space = JCS_GRAYSCALE;
    else
        deblock = false;
    if (!deblock) {
        if (m_info.jpeg_color_space == JCS_GRAYSCALE)
            m_info.out_color_space = JCS_GRAYSCALE;
        else if (m_info.jpeg_color_space == JCS_CMYK || m_info.jpeg_color_space == JCS_YCCK)
            m_info.out_color_space = JCS_CMYK;
        else
            m_info.out_color_space = JCS_EXT_BGRA; // the store's 32-bit pixel, alpha 255
    }

    jpeg_start_decompress(&m_info);
    if (m_info.output_width > kMaxOutputSide || m_info.output_height > kMaxOutputSide) {
        jpeg_abort_decompress(&m_info);
        return false;
    }
    if (!store->HasPixels()) {
        const int format = want16Bit ? ImageStore::kRgb565 : ImageStore::kArgb32;
        if (!store->Create(format, int(m_info.output_width), int(m_info.output_height), nullptr)) {
            jpeg_abort_decompress(&m_info);
            return false;
        }
    }
    const bool ok = deblock ? DecodeDeblocked(store, strength) : DecodeRows(store);
    if (ok)
        jpeg_finish_decompress(&m_info);
    else
        jpeg_abort_decompress(&m_info);
    FreeBuffers();
    return ok;
}

bool JpegDecoder::DecodeRows(ImageStore* store)
{
    uint8_t* pixels = store->Acquire();
    m_lockedStore = store;
    if (!pixels)
        return false;
    const int32_t pitch = store->RowBytes();
    const bool store32 = store->Format() == ImageStore::kArgb32;
    const bool store16 = store->Format() == ImageStore::kRgb565;
    if (!store32 && !store16)
        return false;
    // Never wider or taller than the store, whatever the image says.
    const int width = int(m_info.output_width) < store->Width() ? int(m_info.output_width)
                                                                           : store->Width();
    const int height = store->Height();
    const int components = m_info.output_components;
    const bool direct = store32 && m_info.out_color_space == JCS_EXT_BGRA &&
                        int(m_info.output_width) == store->Width() && int(m_info.output_height) <= height;
    if (!direct) {
        // One library row, then one 32-bit row for the 16-bit narrowing.
        m_convertedOffset = (size_t(m_info.output_width) * size_t(components) + 3) & ~size_t(3);
        m_row = static_cast<uint8_t*>(
            vxAllocFlags(m_convertedOffset + size_t(m_info.output_width) * 4, VXgc::kAllocCanFail));
        if (!m_row)
            return false;
    }
    while (m_info.output_scanline < m_info.output_height) {
        const int y = int(m_info.output_scanline);
        uint8_t* dstRow = y < height ? pixels + int64_t(y) * pitch : nullptr;
        if (direct && dstRow) {
            JSAMPROW rows[1] = {dstRow};
            jpeg_read_scanlines(&m_info, rows, 1);
            continue;
        }
        JSAMPROW rows[1] = {m_row};
        jpeg_read_scanlines(&m_info, rows, 1);
        if (!dstRow)
            continue;
        uint32_t* argb = store32 ? reinterpret_cast<uint32_t*>(dstRow)
                                 : reinterpret_cast<uint32_t*>(m_row + m_convertedOffset);
        const uint8_t* s = m_row;
        for (int x = 0; x < width; x++, s += components) {
            switch (m_info.out_color_space) {
            case JCS_GRAYSCALE: argb[x] = 0xFF000000u | s[0] * 0x010101u; break;
            case JCS_CMYK:
                argb[x] = 0xFF000000u | InkTimesBlack(s[0], s[3]) << 16 | InkTimesBlack(s[1], s[3]) << 8 |
                          InkTimesBlack(s[2], s[3]);
                break;
            default: argb[x] = 0xFF000000u | uint32_t(s[2]) << 16 | uint32_t(s[1]) << 8 | s[0]; break;
            }
        }
        if (store16)
            store->Dither565(y, 0, width, argb, reinterpret_cast<uint16_t*>(dstRow));
    }
    return true;
}

bool JpegDecoder::DecodeDeblocked(ImageStore* store, uint32_t strength)
{
    const int width = int(m_info.output_width);
    const int height = int(m_info.output_height);
    const int components = m_info.output_components;
    const int stride = (width + 31) & ~7;
    const int planeRows = (height + 31) & ~7;
    const size_t planeBytes = size_t(stride) * size_t(planeRows);
    for (int c = 0; c < components; c++) {
        m_planes[c] = static_cast<uint8_t*>(vxAllocFlags(planeBytes, VXgc::kAllocCanFail));
        if (!m_planes[c])
            return false;
    }
    // Zeroed: the filter leaves the border samples of its output unwritten.
    m_scratch = static_cast<uint8_t*>(vxAllocFlags(planeBytes, VXgc::kAllocZero | VXgc::kAllocCanFail));
    m_row = static_cast<uint8_t*>(vxAllocFlags(size_t(width) * size_t(components + 4), VXgc::kAllocCanFail));
    if (!m_scratch || !m_row)
        return false;

    while (m_info.output_scanline < m_info.output_height) {
        const int y = int(m_info.output_scanline);
        JSAMPROW rows[1] = {m_row};
        jpeg_read_scanlines(&m_info, rows, 1);
        for (int c = 0; c < components; c++) {
            uint8_t* line = m_planes[c] + size_t(y + kPlaneBorder) * size_t(stride);
            for (int x = 0; x < width; x++)
                line[x + kPlaneBorder] = m_row[x * components + c];
            memset(line, line[kPlaneBorder], kPlaneBorder);
            memset(line + kPlaneBorder + width, line[kPlaneBorder + width - 1], size_t(stride - kPlaneBorder - width));
        }
    }
    for (int c = 0; c < components; c++) {
        uint8_t* plane = m_planes[c];
        for (int r = 0; r < kPlaneBorder; r++)
            memcpy(plane + size_t(r) * stride, plane + size_t(kPlaneBorder) * stride, size_t(stride));
        for (int r = height + kPlaneBorder; r < planeRows; r++)
            memcpy(plane + size_t(r) * stride, plane + size_t(height + kPlaneBorder - 1) * stride, size_t(stride));
    }

    int lumaThreshold;
    int chromaThreshold;
    JQUANT_TBL* luma = m_info.quant_tbl_ptrs[0];
    JQUANT_TBL* chroma = m_info.quant_tbl_ptrs[1];
    JpegDeblockThresholds(luma ? luma->quantval : nullptr, chroma ? chroma->quantval : nullptr, strength,
                          &lumaThreshold, &chromaThreshold);
    for (int c = 0; c < components; c++)
        JpegDeblock(stride, stride / 8, planeRows / 8, m_planes[c], m_scratch, c == 0 ? lumaThreshold : chromaThreshold);

    uint8_t* pixels = store->Acquire();
    m_lockedStore = store;
    if (!pixels)
        return false;
    const int format = store->Format();
    if (format != ImageStore::kArgb32 && format != ImageStore::kRgb565)
        return false;
    const int32_t pitch = store->RowBytes();
    const int outWidth = width < store->Width() ? width : store->Width();
    const int outHeight = height < store->Height() ? height : store->Height();
    uint32_t* converted = reinterpret_cast<uint32_t*>(m_row);
    for (int y = 0; y < outHeight; y++) {
        const size_t at = size_t(y + kPlaneBorder) * stride + kPlaneBorder;
        uint8_t* dstRow = pixels + int64_t(y) * pitch;
        uint32_t* argb = format == ImageStore::kArgb32 ? reinterpret_cast<uint32_t*>(dstRow) : converted;
        for (int x = 0; x < outWidth; x++) {
            argb[x] = components == 1 ? 0xFF000000u | m_planes[0][at + x] * 0x010101u
                                      : YccToArgb(m_planes[0][at + x], m_planes[1][at + x], m_planes[2][at + x]);
        }
        if (format == ImageStore::kRgb565)
            store->Dither565(y, 0, outWidth, argb, reinterpret_cast<uint16_t*>(dstRow));
    }
    return true;
}

void JpegDecoder::Close()
{
    FreeBuffers();
    if (m_created) {
        // A failure inside the library's teardown has nowhere to go but here.
        if (setjmp(m_error.jump) == 0)
            jpeg_destroy_decompress(&m_info);
    }
    m_created = false;
}
