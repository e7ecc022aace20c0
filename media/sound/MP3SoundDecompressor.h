#pragma once

// MP3 sound (codec 0x20): walks a sound's MP3 data, feeds it to the MP3
// decoder, buffers the decoded PCM and delivers frames at the rate, size and
// channels the format word declares, through the resampling filter when the
// frames' own rate differs. A skip without output is deferred to the next
// real decode.

#include "media/codecs/MP3Decoder.h"
#include "media/sound/SoundDecompressor.h"

class MP3SoundDecompressor : public SoundDecompressor {
public:
    explicit MP3SoundDecompressor(CorePlayer* player);
    ~MP3SoundDecompressor() override;

    // Keeps the sound; with `recount` rewrites its sample count at the
    // declared rate from the frames.
    void Setup(SoundFormat* sound, bool reset, bool recount) override;
    // Set-up again with reset and no recount.
    void Resync(SoundFormat* sound) override;
    int Decompress(void* buffer, int frames) override;
    // The MP3 decoder's last slot-level result; 3 without a decoder or when
    // nothing was asked.
    int Status() override;

    static constexpr int kBufferBytes = 10240;

private:
    int Produce(int frames, uint8_t* out);
    int Deliver(int frames, uint8_t* out);
    bool SkipWholeFrames(int64_t& frames);
    void SetRealRate(double rate);
    int NominalRate() const;

    MP3DecoderHandle* m_decoder;
    int32_t m_readPos;          // bytes of the data pushed to the decoder
    int16_t m_pcm[kBufferBytes / 2];
    int32_t m_pcmFill;          // bytes of decoded PCM waiting
    int32_t m_skip;             // frames still to drop
    double m_realRate;          // the frames' own rate; -1 while unknown
    int32_t m_channels;         // channels of the decoded PCM
    int32_t m_status;
    const uint8_t* m_pData;     // the data pointer last used
};
