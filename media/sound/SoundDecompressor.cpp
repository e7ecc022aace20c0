#include "media/sound/SoundDecompressor.h"

#include "media/sound/PCMSoundDecompressor.h"
#include "media/sound/SoundFormat.h"
#include "platform/PlatformGlobals.h"
#include "platform/PlatformSystemInfo.h"
#include "vxgc/VXAlloc.h"

#include <cmath>
#include <cstring>

SoundDecompressor::SoundDecompressor(CorePlayer* player)
    : m_phase(0.0)
    , m_historyCount(0)
    , m_history{}
    , m_pCursor(nullptr)
    , m_pSound(nullptr)
    , m_pFilter(nullptr)
    , m_pPlayer(player)
{
}

SoundDecompressor::~SoundDecompressor() = default;

void* SoundDecompressor::operator new(size_t size)
{
    return vxAllocFlags(size, 0);
}

void SoundDecompressor::operator delete(void* p)
{
    vxFree(p);
}

void SoundDecompressor::Setup(SoundFormat* sound, bool reset, bool)
{
    m_pSound = sound;
    m_pCursor = sound->data;
    ResetHook(sound, reset);
}

void SoundDecompressor::Resync(SoundFormat*) {}
int SoundDecompressor::Decompress(void*, int) { return 0; }
int SoundDecompressor::Status() { return 0; }
int SoundDecompressor::Conceal(void*, int) { return 0; }
int SoundDecompressor::SamplesAvailable() { return kUnlimitedSamples; }
void SoundDecompressor::GetConfig(SoundFormat*) {}
int SoundDecompressor::GetActivity() { return kDefaultActivity; }
int SoundDecompressor::Reserved() { return 0; }
bool SoundDecompressor::Describe(char*, size_t) { return false; }
void SoundDecompressor::ResetHook(SoundFormat*, bool) {}

void SoundDecompressor::SelectResampleFilter(double outputRate, double inputRate, int phases)
{
    // The filter cache is the process's; every player of the process shares
    // the one context, so a decompressor without a player reaches it too.
    m_pFilter = FindResampleFilter(PlatformGlobals::Get(), outputRate, inputRate, phases);
}

int SoundDecompressor::ResampleRow(double phase, double outputRate) const
{
    if (!m_pFilter)
        return 0;
    const double position = (phase + outputRate) * m_pFilter->phases / outputRate;
    if (!(position > 0.0))
        return 0;
    if (position >= m_pFilter->phases)
        return m_pFilter->phases;
    return static_cast<int>(std::lround(position));
}

void SoundDecompressor::FilterFrame(int row, float* left, float* right) const
{
    *left = 0.0f;
    *right = 0.0f;
    if (!m_pFilter)
        return;
    if (row < 0)
        row = 0;
    if (row > m_pFilter->phases)
        row = m_pFilter->phases;
    if (PlatformCpuHasSSE())
        AudioFilter_SSE(&m_history[0][0], m_pFilter->Row(row), left, right, HistorySlot());
    else
        AudioFilterScalar(&m_history[0][0], m_pFilter->Row(row), left, right, HistorySlot());
}

void SoundDecompressor::PushHistory(float left, float right)
{
    float* slot = m_history[HistorySlot()];
    slot[0] = left;
    slot[1] = right;
    m_historyCount = static_cast<int32_t>(static_cast<uint32_t>(m_historyCount) + 1u);
}

void SoundDecompressor::ClearResampler()
{
    m_phase = 0.0;
    m_historyCount = 0;
    memset(m_history, 0, sizeof(m_history));
}

// ---- the factory and the per-stream set ----------------------------------------

SoundDecompressor* CreateSoundDecompressor(int32_t codec, CorePlayer* player)
{
    switch (codec & kSoundCodecMask) {
    case kSoundCodecPCM:
    case kSoundCodecPCMLittleEndian:
        return new PCMSoundDecompressor(player);
    default:
        // ADPCM, MP3, Nellymoser, G.711, Speex and AAC come with their
        // decoders; generated sound (0x100) comes with the script classes.
        return nullptr;
    }
}

int SoundDecompressorSet::FamilyOf(int32_t codec)
{
    switch (codec & kSoundCodecMask) {
    case kSoundCodecPCM:
    case kSoundCodecPCMLittleEndian:
        return kPCM;
    case kSoundCodecADPCM:
        return kADPCM;
    case kSoundCodecMP3:
        return kMP3;
    case kSoundCodecNellymoser16k:
    case kSoundCodecNellymoser8k:
    case kSoundCodecNellymoser:
        return kNellymoser;
    case kSoundCodecSpeex:
        return kSpeex;
    case kSoundCodecAAC:
        return kAAC;
    case kSoundCodecALaw:
    case kSoundCodecMuLaw:
        return kG711;
    default:
        return -1;
    }
}

void SoundDecompressorSet::Init(CorePlayer* player)
{
    m_pPlayer = player;
    for (SoundDecompressor*& slot : m_slots)
        slot = nullptr;
}

SoundDecompressor* SoundDecompressorSet::Get(int32_t codec, bool create)
{
    const int family = FamilyOf(codec);
    if (family < 0)
        return nullptr;
    // The player's factory (with its platform hook) is the player core's;
    // until it exists the set asks the codec factory itself.
    if (!m_slots[family] && create)
        m_slots[family] = CreateSoundDecompressor(codec, m_pPlayer);
    return m_slots[family];
}

bool SoundDecompressorSet::Contains(const SoundDecompressor* decompressor) const
{
    if (!decompressor)
        return false;
    for (const SoundDecompressor* slot : m_slots) {
        if (slot == decompressor)
            return true;
    }
    return false;
}

void SoundDecompressorSet::DestroyAll()
{
    for (SoundDecompressor*& slot : m_slots) {
        delete slot;
        slot = nullptr;
    }
}
