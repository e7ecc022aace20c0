#include "media/codecs/MP3Decoder.h"

#include "media/codecs/Layer3Decoder.h"
#include "media/codecs/MP3BitStream.h"
#include "vxgc/VXAlloc.h"

#include <cstring>
#include <new>

namespace {
constexpr char kMagic[4] = {'s', 'i', 'r', '\0'};
} // namespace

struct MP3DecoderInstance {
    MP3StreamInfo info;
    MP3FrameStream stream;
    Layer3Decoder layer3;

    MP3DecoderInstance() : info{}, layer3(&stream) {}
};

struct MP3DecoderHandle {
    char magic[4];
    MP3DecoderInstance* instance;
};

namespace {
bool ValidHandle(const MP3DecoderHandle* h)
{
    return h && memcmp(h->magic, kMagic, sizeof(kMagic)) == 0;
}

bool ValidInstance(const MP3DecoderHandle* h)
{
    return ValidHandle(h) && h->instance;
}
} // namespace

uint32_t MP3DecCreate(MP3DecoderHandle** slot)
{
    if (!slot)
        return MP3_E_BAD_VALUE;
    auto* handle = static_cast<MP3DecoderHandle*>(vxAllocFlags(sizeof(MP3DecoderHandle), 0));
    if (!handle) {
        *slot = nullptr;
        return MP3_E_OUT_OF_MEMORY;
    }
    memcpy(handle->magic, kMagic, sizeof(kMagic));
    handle->instance = nullptr;
    void* memory = vxAllocFlags(sizeof(MP3DecoderInstance), 0);
    if (!memory) {
        vxFree(handle);
        *slot = nullptr;
        return MP3_E_OUT_OF_MEMORY;
    }
    auto* instance = new (memory) MP3DecoderInstance();
    if (!instance->stream.HasStorage() || !instance->layer3.HasStorage()) {
        instance->~MP3DecoderInstance();
        vxFree(memory);
        vxFree(handle);
        *slot = nullptr;
        return MP3_E_OUT_OF_MEMORY;
    }
    handle->instance = instance;
    *slot = handle;
    return MP3_OK;
}

uint32_t MP3DecDestroy(MP3DecoderHandle* handle)
{
    if (!ValidHandle(handle))
        return MP3_E_INVALID_HANDLE;
    if (handle->instance) {
        handle->instance->~MP3DecoderInstance();
        vxFree(handle->instance);
    }
    memset(handle->magic, 0, sizeof(handle->magic));
    vxFree(handle);
    return MP3_OK;
}

uint32_t MP3DecReset(MP3DecoderHandle* handle)
{
    if (!ValidInstance(handle))
        return MP3_E_INVALID_HANDLE;
    handle->instance->stream.Reset();
    handle->instance->layer3.ResetState(true);
    return MP3_OK;
}

uint32_t MP3DecSetEndOfInput(MP3DecoderHandle* handle)
{
    if (!ValidInstance(handle))
        return MP3_E_INVALID_HANDLE;
    handle->instance->stream.SetEndOfInput();
    return MP3_OK;
}

uint32_t MP3DecGetFreeBytes(MP3DecoderHandle* handle, int* count)
{
    if (!ValidInstance(handle))
        return MP3_E_INVALID_HANDLE;
    if (!count)
        return MP3_E_BAD_VALUE;
    *count = handle->instance->stream.FreeBytes();
    return MP3_OK;
}

uint32_t MP3DecWrite(MP3DecoderHandle* handle, const uint8_t* bytes, int count, int* taken)
{
    if (!ValidInstance(handle))
        return MP3_E_INVALID_HANDLE;
    if (!taken)
        return MP3_E_BAD_VALUE;
    *taken = bytes ? handle->instance->stream.Write(bytes, count) : 0;
    return MP3_OK;
}

const MP3StreamInfo* MP3DecGetInfo(MP3DecoderHandle* handle)
{
    return ValidInstance(handle) ? &handle->instance->info : nullptr;
}

void MP3DecSetFloatTapForTesting(MP3DecoderHandle* handle, float* tap)
{
    if (ValidInstance(handle))
        handle->instance->layer3.SetFloatTap(tap);
}

uint32_t MP3DecDecodeFrame(MP3DecoderHandle* handle, int16_t* out, int capacity, int* bytesOut)
{
    if (!ValidInstance(handle))
        return MP3_E_INVALID_HANDLE;
    if (bytesOut)
        *bytesOut = 0;
    MP3DecoderInstance& d = *handle->instance;
    uint32_t r = d.stream.LocateFrame();
    if (MP3Succeeded(r)) {
        r = d.layer3.DecodeFrame(out, capacity, bytesOut);
        const MP3FrameHeader& h = d.stream.m_header;
        MP3StreamInfo& info = d.info;
        info.layer = 3;
        info.versionIndex = h.versionIndex;
        info.bitrate = h.bitrate;
        info.bitrateIndex = h.bitrateIndex;
        info.channels = h.channels;
        info.sampleRate = h.sampleRate;
        info.outputChannels = h.channels;
        info.outputSampleRate = h.sampleRate;
        info.bitsPerSample = 16;
        info.frameBits = h.frameBits;
        info.durationMs = h.durationMs;
        info.sideInfoWarning = r == MP3_W_SIDE_INFO_CONCEALED;
        info.reservoirWarning = r == MP3_W_RESERVOIR_CONCEALED;
        return r;
    }
    if (r == MP3_I_SYNC_LOST)
        d.layer3.ResetState(true);
    return r;
}

uint32_t CreateMP3Decoder(MP3DecoderHandle** slot)
{
    if (MP3Succeeded(MP3DecCreate(slot)))
        return MP3_OK;
    if (MP3Succeeded(MP3DecCreate(slot)))
        return MP3_OK;
    if (slot)
        *slot = nullptr;
    return kMP3ErrorClass;
}

uint32_t DestroyMP3Decoder(MP3DecoderHandle** slot)
{
    if (!slot || !*slot)
        return 0;
    const uint32_t r = MP3DecDestroy(*slot);
    *slot = nullptr;
    return r;
}

uint32_t ResetMP3Decoder(MP3DecoderHandle** slot)
{
    if (!slot || !*slot)
        return MP3_E_INVALID_HANDLE;
    return MP3DecReset(*slot);
}

int PushMP3Data(MP3DecoderHandle** slot, int count, const uint8_t* bytes)
{
    if (!slot || !*slot)
        return -1;
    int free = 0;
    if (MP3DecGetFreeBytes(*slot, &free) != MP3_OK || free == 0) {
        MP3DecSetEndOfInput(*slot);
        return -1;
    }
    if (count <= 0)
        return 0;
    int taken = 0;
    MP3DecWrite(*slot, bytes, count < free ? count : free, &taken);
    return taken;
}

int DecodeMP3Data(MP3DecoderHandle** slot, int16_t* out, int capacity, int* bytesOut, int* rate, int* channels)
{
    if (!slot || !*slot)
        return kMP3DecoderFailed;
    const uint32_t r = MP3DecDecodeFrame(*slot, out, capacity, bytesOut);
    switch (r) {
    case MP3_OK:
    case MP3_W_SIDE_INFO_CONCEALED:
    case MP3_W_RESERVOIR_CONCEALED:
        if (rate && channels) {
            const MP3StreamInfo* info = MP3DecGetInfo(*slot);
            *rate = info->sampleRate;
            *channels = info->channels;
        }
        return kMP3FrameDecoded;
    case MP3_I_SEARCHING:
    case MP3_I_NEED_DATA:
        return kMP3NeedInput;
    case MP3_I_SYNC_LOST:
        MP3DecSetEndOfInput(*slot);
        return kMP3SyncLost;
    case MP3_I_END_OF_STREAM:
        MP3DecSetEndOfInput(*slot);
        return kMP3EndOfStream;
    default:
        MP3DecDestroy(*slot);
        *slot = nullptr;
        return kMP3DecoderFailed;
    }
}
