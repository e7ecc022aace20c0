#include "media/sound/SpeexSoundDecompressor.h"

#include "media/sound/SoundFormat.h"

#include <speex/speex.h>

#include <cstring>

namespace {
constexpr int kMinFrameBits = 20;     // less than this cannot hold a frame
constexpr int kStaleReaderBits = 10000;
} // namespace

SpeexSoundDecompressor::SpeexSoundDecompressor(CorePlayer* player)
    : SoundDecompressor(player)
    , m_state(speex_decoder_init(speex_lib_get_mode(SPEEX_MODEID_WB)))
    , m_frame{}
    , m_framePos(kFrameSamples)
    , m_loaded(false)
{
    speex_bits_init(&m_bits);
    int enhance = 1;
    if (m_state)
        speex_decoder_ctl(m_state, SPEEX_SET_ENH, &enhance);
}

SpeexSoundDecompressor::~SpeexSoundDecompressor()
{
    speex_bits_destroy(&m_bits);
    if (m_state)
        speex_decoder_destroy(m_state);
}

void SpeexSoundDecompressor::ResetHook(SoundFormat*, bool)
{
    // A new packet: it is loaded by the next decode.
    m_loaded = false;
}

int SpeexSoundDecompressor::Decompress(void* buffer, int frames)
{
    if (!m_pSound || !m_state || frames <= 0)
        return 0;
    if (!m_loaded && m_pSound->data && m_pSound->dataLength > 0) {
        speex_bits_read_from(&m_bits, reinterpret_cast<const char*>(m_pSound->data), m_pSound->dataLength);
        m_loaded = true;
    }
    int done = 0;
    while (done < frames) {
        if (m_framePos >= kFrameSamples) {
            if (speex_bits_remaining(&m_bits) < kMinFrameBits)
                break;
            memset(m_frame, 0, sizeof(m_frame));
            if (speex_decode_int(m_state, &m_bits, m_frame) < 0)
                break;
            m_framePos = 0;
        }
        const int take = kFrameSamples - m_framePos < frames - done ? kFrameSamples - m_framePos : frames - done;
        if (buffer) {
            for (int i = 0; i < take; i++)
                StoreFrame(buffer, done + i, m_frame[m_framePos + i], m_frame[m_framePos + i]);
        }
        m_framePos += take;
        done += take;
    }
    if (speex_bits_remaining(&m_bits) > kStaleReaderBits)
        speex_bits_reset(&m_bits);
    return done;
}

int SpeexSoundDecompressor::Conceal(void* buffer, int frames)
{
    if (!m_pSound || !m_state || frames <= 0)
        return 0;
    int16_t lost[kFrameSamples];
    speex_decode_int(m_state, nullptr, lost);
    const int count = frames < kFrameSamples ? frames : kFrameSamples;
    if (buffer) {
        for (int i = 0; i < count; i++)
            StoreFrame(buffer, i, lost[i], lost[i]);
    }
    return count;
}

int SpeexSoundDecompressor::GetActivity()
{
    int activity = kDefaultActivity;
    if (m_state)
        speex_decoder_ctl(m_state, SPEEX_GET_ACTIVITY, &activity);
    return activity;
}
