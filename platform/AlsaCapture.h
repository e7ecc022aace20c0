#pragma once

// Helpers of the Linux microphone input: the per-process microphone device
// list, the check whether an ALSA card has a capture device, the capture
// device's close and flag operations, and the hand-over of captured buffers
// from the capture thread's ring of four.
//
// libasound is loaded at run time, so the ALSA calls go through a table of
// resolved entry points (AlsaFunctions) and ALSA's objects stay opaque here.

#include "platform/Forward.h"
#include "platform/PlatformMutex.h"
#include "platform/TSafeThread.h"

#include <atomic>
#include <cstddef>
#include <cstdint>

// ALSA's objects, never looked into.

constexpr int kAlsaStreamCapture = 1;

// The entry points this code calls, resolved by name.
struct AlsaFunctions {
    int (*pcm_info_malloc)(AlsaPcmInfo** info);
    void (*pcm_info_free)(AlsaPcmInfo* info);
    int (*ctl_pcm_next_device)(AlsaCtl* ctl, int* device);
    void (*pcm_info_set_device)(AlsaPcmInfo* info, unsigned int device);
    void (*pcm_info_set_subdevice)(AlsaPcmInfo* info, unsigned int subdevice);
    void (*pcm_info_set_stream)(AlsaPcmInfo* info, int stream);
    int (*ctl_pcm_info)(AlsaCtl* ctl, AlsaPcmInfo* info);
    int (*pcm_drop)(AlsaPcm* pcm);
    int (*pcm_close)(AlsaPcm* pcm);
    void (*pcm_hw_params_free)(AlsaHwParams* params);
};

constexpr char kAlsaLibraryName[] = "libasound.so.2";

// Loads the library (registering it for closing at shut-down) and resolves
// every entry point; false, with the process's table left unset, unless all
// were found. Once loaded, later calls answer true at once.
bool LoadAlsaLibrary(const char* fileName = kAlsaLibraryName);
// The process's table, or null before a successful LoadAlsaLibrary.
const AlsaFunctions* AlsaLibrary();
// Forgets the loaded table (tests load libraries of their own).
void ResetAlsaLibraryForTesting();

// Whether the card behind ctl has at least one capture device: every device
// the card lists is asked for capture information. False when ALSA is not
// loaded or the information record cannot be had.
bool HasCaptureDevice(AlsaCtl* ctl);
bool HasCaptureDevice(const AlsaFunctions& alsa, AlsaCtl* ctl);

// The per-process list of microphone devices, made by the process context's
// set-up. Device records are added and read by the microphone classes.
class MicrophoneListBase {
public:
    MicrophoneListBase();
    virtual ~MicrophoneListBase();

    MicrophoneListBase(const MicrophoneListBase&) = delete;
    MicrophoneListBase& operator=(const MicrophoneListBase&) = delete;

    PlatformGlobals* m_owner;
    PlatformMutex m_lock; // recursive
    int m_count;
};

class MicrophoneList : public MicrophoneListBase {
public:
    explicit MicrophoneList(PlatformGlobals* owner);

    void* m_head; // the device records
};

// An ALSA capture device.
class AlsaCaptureDevice {
public:
    explicit AlsaCaptureDevice(const AlsaFunctions* alsa);
    virtual ~AlsaCaptureDevice();

    AlsaCaptureDevice(const AlsaCaptureDevice&) = delete;
    AlsaCaptureDevice& operator=(const AlsaCaptureDevice&) = delete;

    // Ends capturing; the microphone classes override it.
    virtual void Stop();
    // Stops, then drops and closes the PCM, frees the hardware parameters
    // and the sample buffer. Closing twice does nothing more.
    virtual void Close();
    virtual void SetInUse();
    virtual void ClearInUse();
    virtual bool IsInUse();

    // Owned: closed or freed by Close. The sample buffer is from vxAlloc.
    AlsaPcm* m_pcm;
    AlsaHwParams* m_hwParams;
    uint8_t* m_sampleBuffer;
    uint8_t m_inUse;

private:
    const AlsaFunctions* m_alsa;
};

// The capture side of a microphone: its capture thread fills a ring of four
// equal buffers and the reader takes them out in order. Counts and indexes
// change only under the ring's mutex; a buffer is copied outside it, which
// is safe because the writer does not touch a filled buffer until the
// reader has counted it free again.
class AlsaCaptureSource {
public:
    static constexpr int kRingBuffers = 4;

    // bufferSize bytes per buffer (at least 1).
    explicit AlsaCaptureSource(size_t bufferSize);
    virtual ~AlsaCaptureSource();

    AlsaCaptureSource(const AlsaCaptureSource&) = delete;
    AlsaCaptureSource& operator=(const AlsaCaptureSource&) = delete;

    // Copies the oldest filled buffer into dst, which must have room for
    // BufferSize() bytes (a smaller dstSize gets nothing), and reports it in
    // *gotData. With nothing filled, sleeps 1 ms and reports no data. The
    // result is false once the capture thread has been asked to stop (a
    // filled buffer is still handed out then). *reserved is always cleared.
    virtual bool ReadCapturedBuffer(void* dst, size_t dstSize, bool* gotData, bool* reserved);

    // The capture thread's side: copies size bytes (at most BufferSize(),
    // the rest of the buffer zeroed) into the next free buffer. False when
    // the ring is full or size is too large.
    bool WriteCapturedBuffer(const void* src, size_t size);

    void SetCapturing(bool capturing) { m_capturing.store(capturing, std::memory_order_release); }
    bool IsCapturing() const { return m_capturing.load(std::memory_order_acquire); }
    size_t BufferSize() const { return m_bufferSize; }
    TSafeThread& CaptureThread() { return m_thread; }

private:
    uint8_t* m_buffers[kRingBuffers];
    size_t m_bufferSize;
    PlatformMutex m_ringLock;
    int m_freeCount;
    int m_readIndex;
    int m_filledCount;
    std::atomic<bool> m_capturing;
    TSafeThread m_thread;
};
