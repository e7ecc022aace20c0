#include "platform/AlsaCapture.h"

#include "platform/PlatformLibraries.h"
#include "vxgc/VXAlloc.h"

#include <cstring>

namespace {

AlsaFunctions s_alsa;
bool s_alsaLoaded = false;

template <class F>
bool Resolve(void* handle, const char* name, F* out)
{
    *out = reinterpret_cast<F>(PlatformFindSymbol(handle, name));
    return *out != nullptr;
}

// A card lists its devices in increasing order; a list that does not move
// forward would keep the loop below going for ever.
constexpr int kMaxDevicesPerCard = 1024;

} // namespace

bool LoadAlsaLibrary(const char* fileName)
{
    if (s_alsaLoaded)
        return true;
    void* handle = PlatformLoadLibrary(fileName);
    if (!handle)
        return false;
    PlatformRegisterLibrary(handle);
    AlsaFunctions f;
    bool all = Resolve(handle, "snd_pcm_info_malloc", &f.pcm_info_malloc)
        && Resolve(handle, "snd_pcm_info_free", &f.pcm_info_free)
        && Resolve(handle, "snd_ctl_pcm_next_device", &f.ctl_pcm_next_device)
        && Resolve(handle, "snd_pcm_info_set_device", &f.pcm_info_set_device)
        && Resolve(handle, "snd_pcm_info_set_subdevice", &f.pcm_info_set_subdevice)
        && Resolve(handle, "snd_pcm_info_set_stream", &f.pcm_info_set_stream)
        && Resolve(handle, "snd_ctl_pcm_info", &f.ctl_pcm_info)
        && Resolve(handle, "snd_pcm_drop", &f.pcm_drop)
        && Resolve(handle, "snd_pcm_close", &f.pcm_close)
        && Resolve(handle, "snd_pcm_hw_params_free", &f.pcm_hw_params_free);
    if (!all)
        return false;
    s_alsa = f;
    s_alsaLoaded = true;
    return true;
}

const AlsaFunctions* AlsaLibrary()
{
    return s_alsaLoaded ? &s_alsa : nullptr;
}

void ResetAlsaLibraryForTesting()
{
    s_alsaLoaded = false;
    s_alsa = AlsaFunctions();
}

bool HasCaptureDevice(AlsaCtl* ctl)
{
    const AlsaFunctions* alsa = AlsaLibrary();
    return alsa && HasCaptureDevice(*alsa, ctl);
}

bool HasCaptureDevice(const AlsaFunctions& alsa, AlsaCtl* ctl)
{
    AlsaPcmInfo* info = nullptr;
    if (alsa.pcm_info_malloc(&info) < 0 || !info)
        return false;
    int count = 0;
    int device = -1;
    for (int asked = 0; asked < kMaxDevicesPerCard; ++asked) {
        int previous = device;
        if (alsa.ctl_pcm_next_device(ctl, &device) < 0 || device < 0 || device <= previous)
            break;
        alsa.pcm_info_set_device(info, unsigned(device));
        alsa.pcm_info_set_subdevice(info, 0);
        alsa.pcm_info_set_stream(info, kAlsaStreamCapture);
        if (alsa.ctl_pcm_info(ctl, info) >= 0)
            count++;
    }
    alsa.pcm_info_free(info);
    return count > 0;
}

MicrophoneListBase::MicrophoneListBase()
    : m_owner(nullptr)
    , m_count(0)
{
    m_lock.InitRecursive();
}

MicrophoneListBase::~MicrophoneListBase()
{
    m_lock.Destroy();
}

MicrophoneList::MicrophoneList(PlatformGlobals* owner)
    : m_head(nullptr)
{
    m_owner = owner;
}

AlsaCaptureDevice::AlsaCaptureDevice(const AlsaFunctions* alsa)
    : m_pcm(nullptr)
    , m_hwParams(nullptr)
    , m_sampleBuffer(nullptr)
    , m_inUse(0)
    , m_alsa(alsa)
{
}

AlsaCaptureDevice::~AlsaCaptureDevice()
{
    // Not Close(): a destructor must not reach an override of Stop.
    if (m_pcm && m_alsa) {
        m_alsa->pcm_drop(m_pcm);
        m_alsa->pcm_close(m_pcm);
    }
    if (m_hwParams && m_alsa)
        m_alsa->pcm_hw_params_free(m_hwParams);
    if (m_sampleBuffer)
        vxFree(m_sampleBuffer);
}

void AlsaCaptureDevice::Stop()
{
}

void AlsaCaptureDevice::Close()
{
    Stop();
    if (m_pcm) {
        if (m_alsa) {
            m_alsa->pcm_drop(m_pcm);
            m_alsa->pcm_close(m_pcm);
        }
        m_pcm = nullptr;
    }
    if (m_hwParams) {
        if (m_alsa)
            m_alsa->pcm_hw_params_free(m_hwParams);
        m_hwParams = nullptr;
    }
    if (m_sampleBuffer) {
        vxFree(m_sampleBuffer);
        m_sampleBuffer = nullptr;
    }
}

void AlsaCaptureDevice::SetInUse()
{
    m_inUse = 1;
}

void AlsaCaptureDevice::ClearInUse()
{
    m_inUse = 0;
}

bool AlsaCaptureDevice::IsInUse()
{
    return m_inUse != 0;
}

AlsaCaptureSource::AlsaCaptureSource(size_t bufferSize)
    : m_bufferSize(bufferSize ? bufferSize : 1)
    , m_freeCount(kRingBuffers)
    , m_readIndex(0)
    , m_filledCount(0)
    , m_capturing(false)
    , m_thread(0)
{
    for (uint8_t*& buffer : m_buffers)
        buffer = static_cast<uint8_t*>(vxAlloc(m_bufferSize, 0, VXgc::kAllocZero));
    m_ringLock.InitRecursive();
}

AlsaCaptureSource::~AlsaCaptureSource()
{
    m_thread.Stop(-1);
    for (uint8_t* buffer : m_buffers)
        vxFree(buffer);
    m_ringLock.Destroy();
}

bool AlsaCaptureSource::ReadCapturedBuffer(void* dst, size_t dstSize, bool* gotData, bool* reserved)
{
    *reserved = false;
    *gotData = false;
    bool stopRequested = m_thread.StopRequested();
    if (!IsCapturing() || !dst || dstSize < m_bufferSize)
        return !stopRequested;

    m_ringLock.Lock();
    if (m_filledCount > 0) {
        int index = m_readIndex;
        m_ringLock.Unlock();
        memcpy(dst, m_buffers[index], m_bufferSize);
        m_ringLock.Lock();
        m_filledCount--;
        m_freeCount++;
        m_readIndex = (m_readIndex + 1) % kRingBuffers;
        m_ringLock.Unlock();
        *gotData = true;
    } else {
        m_ringLock.Unlock();
        PlatformSleep(1);
    }
    return !stopRequested;
}

bool AlsaCaptureSource::WriteCapturedBuffer(const void* src, size_t size)
{
    if (size > m_bufferSize || (size && !src))
        return false;
    m_ringLock.Lock();
    if (m_freeCount == 0) {
        m_ringLock.Unlock();
        return false;
    }
    int index = (m_readIndex + m_filledCount) % kRingBuffers;
    m_ringLock.Unlock();
    if (size)
        memcpy(m_buffers[index], src, size);
    memset(m_buffers[index] + size, 0, m_bufferSize - size);
    m_ringLock.Lock();
    m_freeCount--;
    m_filledCount++;
    m_ringLock.Unlock();
    return true;
}
