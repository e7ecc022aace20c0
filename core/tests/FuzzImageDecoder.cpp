// Feeds arbitrary bytes to one image decoder (chosen at build time: GIF,
// PNG, JPEG or JPEG XR) over a store in plain memory. Checks: no decode
// reads or writes out of bounds (the sanitizers), every use of the store's
// pixels is released, and a decode never runs on after a refused header.
// Inputs that declare images above four million pixels are skipped: they
// only measure the machine's memory, which the tests cover.

#include "core/GifDecoder.h"
#include "core/JpegDecoder.h"
#include "core/JxrDecoder.h"
#include "core/PngDecoder.h"
#include "core/tests/MemoryImageStore.h"

#include "vxgc/GCHeap.h"

#include <cstdlib>

namespace {

constexpr int64_t kMaxFuzzPixels = int64_t(1) << 22;

bool Small(int64_t width, int64_t height) { return width * height <= kMaxFuzzPixels; }

void Check(const MemoryImageStore& store)
{
    if (store.uses != 0)
        abort();
}

#if defined(FUZZ_IMAGE_JPEG)
// The largest frame size any SOF segment declares (the library may read
// several frames' headers).
bool JpegIsSmall(const uint8_t* data, size_t size)
{
    for (size_t i = 0; i + 9 <= size; i++) {
        if (data[i] == 0xFF && data[i + 1] >= 0xC0 && data[i + 1] <= 0xCF && data[i + 1] != 0xC4 &&
            data[i + 1] != 0xC8 && data[i + 1] != 0xCC) {
            const int64_t height = data[i + 5] << 8 | data[i + 6];
            const int64_t width = data[i + 7] << 8 | data[i + 8];
            if (!Small(width, height))
                return false;
        }
    }
    return true;
}
#endif

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    VXgc::GCHeap::initEntryLock();
    VXgc::GCHeap::init(VXgc::GCHeapConfig());
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > (1u << 20))
        return 0;
    const int32_t length = int32_t(size);
    MemoryImageStore store;
#if defined(FUZZ_IMAGE_GIF)
    GifDecoder decoder(data, length, &store);
    if (decoder.ReadHeader() && Small(decoder.GetWidth(), decoder.GetHeight()))
        decoder.ReadFrame();
#elif defined(FUZZ_IMAGE_PNG)
    PngDecoder decoder(data, length, &store);
    if (decoder.ReadHeader() && Small(decoder.GetWidth(), decoder.GetHeight()))
        decoder.Decode(size & 1);
#elif defined(FUZZ_IMAGE_JPEG)
    if (!JpegIsSmall(data, size))
        return 0;
    JpegDecoder decoder;
    decoder.Init();
    JpegSource source = {data, 0, length};
    bool badHuffman = false;
    if (decoder.Open(&source, &badHuffman)) {
        const uint16_t deblock = size > 2 ? uint16_t(data[size - 1] | data[size - 2] << 8) : 0;
        decoder.Decode(&store, &badHuffman, deblock, size & 1, 1 << (size % 4), nullptr);
        if (source.pos < 0 || source.pos > source.end)
            abort();
    }
    decoder.Close();
#elif defined(FUZZ_IMAGE_JXR)
    JxrDecoder decoder(data, length, &store);
    if (decoder.ReadHeader()) {
        if (!Small(decoder.GetWidth(), decoder.GetHeight()))
            return 0;
        decoder.Decode();
    } else if (decoder.Decode()) {
        abort();
    }
#endif
    Check(store);
    return 0;
}
