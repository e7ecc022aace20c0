#include "core/JxrDecoder.h"

#include "core/ImageSizeLimit.h"
#include "core/ImageStore.h"
#include "vxgc/VXAlloc.h"

#include <JXRGlue.h>

#include <cstring>

namespace {

constexpr int64_t kBlockSide = 16;
constexpr int64_t kMaxScratchBytes = 0x7FFFFFFF;

// Pixel formats whose samples carry alpha (interleaved or as a plane).
bool FormatHasAlpha(const PKPixelFormatGUID& format)
{
    PKPixelInfo info;
    memset(&info, 0, sizeof(info));
    info.pGUIDPixFmt = &format;
    return PixelFormatLookup(&info, LOOKUP_FORWARD) == WMP_errSuccess && (info.grBit & PK_pixfmtHasAlpha);
}

// The 8-bit layouts asked of jxrlib's format converter, in order of
// preference; each image format converts to at least one of them.
struct OutputLayout {
    const PKPixelFormatGUID* format;
    int8_t bytes;             // per pixel
    int8_t red, green, blue;  // byte offsets; grey: all 0
    int8_t alpha;             // -1: opaque
};
const OutputLayout kLayouts[] = {
    {&GUID_PKPixelFormat32bppBGRA, 4, 2, 1, 0, 3}, {&GUID_PKPixelFormat32bppRGBA, 4, 0, 1, 2, 3},
    {&GUID_PKPixelFormat24bppBGR, 3, 2, 1, 0, -1},  {&GUID_PKPixelFormat24bppRGB, 3, 0, 1, 2, -1},
    {&GUID_PKPixelFormat32bppBGR, 4, 2, 1, 0, -1},  {&GUID_PKPixelFormat8bppGray, 1, 0, 0, 0, -1},
};

} // namespace

JxrDecoder::JxrDecoder(const uint8_t* data, int32_t length, ImageStore* bitmap, CorePlayer* player)
    : m_bitmap(bitmap), m_data(data), m_length(length < 0 ? 0 : length), m_player(player)
{
}

JxrDecoder::~JxrDecoder() { FreeContainer(); }

void JxrDecoder::FreeContainer()
{
    if (m_container)
        m_container->Release(&m_container);
    m_container = nullptr;
    if (m_stream)
        m_stream->Close(&m_stream);
    m_stream = nullptr;
}

bool JxrDecoder::RangesInsideFile() const
{
    // jxrlib reads the image and alpha ranges the container names; they
    // must lie inside the bytes we have.
    const WmpDEMisc& misc = m_container->WMP.wmiDEMisc;
    const int64_t length = m_length;
    if (misc.uImageByteCount == 0 || int64_t(misc.uImageOffset) + misc.uImageByteCount > length)
        return false;
    // jxrlib's own encoder writes the whole file's length as the alpha
    // plane's byte count, so only the plane's start is held to the file; its
    // reads stop at the end of the bytes given to the memory stream.
    if (m_container->WMP.bHasAlpha && int64_t(misc.uAlphaOffset) >= length)
        return false;
    return true;
}

bool JxrDecoder::ReadHeader()
{
    FreeContainer();
    if (m_length < 4)
        return false;
    I32 width = 0;
    I32 height = 0;
    const bool ok = CreateWS_Memory(&m_stream, const_cast<uint8_t*>(m_data), size_t(m_length)) == WMP_errSuccess &&
                    PKImageDecode_Create_WMP(&m_container) == WMP_errSuccess &&
                    m_container->Initialize(m_container, m_stream) == WMP_errSuccess &&
                    m_container->GetSize(m_container, &width, &height) == WMP_errSuccess && RangesInsideFile() &&
                    ImageSizeAllowed(m_player, width, height);
    if (!ok) {
        FreeContainer();
        return false;
    }
    m_width = width;
    m_height = height;
    return true;
}

bool JxrDecoder::Decode()
{
    if (!m_container || !m_bitmap)
        return false;
    PKPixelFormatGUID sourceFormat;
    if (m_container->GetPixelFormat(m_container, &sourceFormat) != WMP_errSuccess)
        return false;
    const bool hasAlpha = FormatHasAlpha(sourceFormat) || m_container->WMP.bHasAlpha;
    // jxrlib decodes alpha, interleaved or as a plane, only when asked to
    // decode it with the image (mode 2).
    constexpr U8 kDecodeImageAndAlpha = 2;
    if (hasAlpha)
        m_container->WMP.wmiSCP.uAlphaMode = kDecodeImageAndAlpha;

    // Whole blocks: the scratch area is rounded up to 16 x 16.
    const int64_t stride = (m_width + kBlockSide - 1) / kBlockSide * kBlockSide * 4;
    const int64_t rows = (m_height + kBlockSide - 1) / kBlockSide * kBlockSide;
    if (stride > kMaxScratchBytes / rows)
        return false;
    uint8_t* scratch = static_cast<uint8_t*>(vxAllocFlags(size_t(stride * rows), VXgc::kAllocZero | VXgc::kAllocCanFail));
    if (!scratch)
        return false;

    const PKRect rect = {0, 0, m_width, m_height};
    bool ok = false;
    for (const OutputLayout& layout : kLayouts) {
        PKFormatConverter* converter = nullptr;
        if (PKCodecFactory_CreateFormatConverter(&converter) != WMP_errSuccess)
            break;
        const bool converts = converter->Initialize(converter, m_container, nullptr, *layout.format) == WMP_errSuccess;
        if (converts) {
            ok = converter->Copy(converter, &rect, scratch, U32(stride)) == WMP_errSuccess &&
                 CopyPixels(scratch, int32_t(stride), layout.bytes, layout.red, layout.green, layout.blue,
                            hasAlpha ? layout.alpha : -1);
        }
        converter->Release(&converter);
        if (converts)
            break;
    }
    vxFree(scratch);
    return ok;
}

bool JxrDecoder::CopyPixels(const uint8_t* scratch, int32_t scratchStride, int bytes, int red, int green, int blue,
                            int alpha)
{
    if (!m_bitmap->HasPixels() && !m_bitmap->Create(ImageStore::kArgb32, m_width, m_height, nullptr))
        return false;
    uint8_t* pixels = m_bitmap->Acquire();
    m_pixelsAcquired = 1;
    const bool ok = pixels && m_bitmap->Format() == ImageStore::kArgb32;
    if (ok) {
        // Clipped to the store: its size may differ from the image's.
        const int width = m_width < m_bitmap->Width() ? m_width : m_bitmap->Width();
        const int height = m_height < m_bitmap->Height() ? m_height : m_bitmap->Height();
        const int32_t pitch = m_bitmap->RowBytes();
        for (int y = 0; y < height; y++) {
            const uint8_t* src = scratch + int64_t(y) * scratchStride;
            uint32_t* dst = reinterpret_cast<uint32_t*>(pixels + int64_t(y) * pitch);
            for (int x = 0; x < width; x++, src += bytes) {
                const uint32_t argb = uint32_t(alpha >= 0 ? src[alpha] : 0xFF) << 24 | uint32_t(src[red]) << 16 |
                                      uint32_t(src[green]) << 8 | src[blue];
                dst[x] = PremultiplyArgb(argb);
            }
        }
        m_bitmap->SetHasAlpha(alpha >= 0);
    }
    m_bitmap->Release();
    m_pixelsAcquired = 0;
    return ok;
}
