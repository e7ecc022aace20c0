// vireo_audio_decode: decodes a file with our decoders, for the oracle
// comparisons of the tests.
//
//   vireo_audio_decode mp3 IN.mp3 OUT.s16 [OUT.f32 [CHUNKSEED]]
//   vireo_audio_decode walk IN.mp3
//   vireo_audio_decode flv IN.flv OUT.s16
//   vireo_audio_decode g711enc a|u IN.s16 OUT
//   vireo_audio_decode g711dec a|u IN OUT.s16
//   vireo_audio_decode nellyenc IN.s16 RATE OUT.flv
//
// writes the 16-bit product output and, for MP3, the float samples before
// the 16-bit conversion (the decoder's test tap). With CHUNKSEED the file is
// pushed in pseudo-random chunks of 1 byte to 8 KB instead of as fast as the
// ring takes it. Prints the frame count and the result codes seen.

#include "media/codecs/G711.h"
#include "media/codecs/MP3Decoder.h"
#include "media/codecs/Nellymoser.h"
#include "media/sound/ADPCMSoundDecompressor.h"
#include "media/sound/SoundFormat.h"
#include "vxgc/GCHeap.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <vector>

namespace {

bool ReadFile(const char* path, std::vector<uint8_t>& bytes)
{
    FILE* f = fopen(path, "rb");
    if (!f)
        return false;
    uint8_t buffer[65536];
    size_t n;
    while ((n = fread(buffer, 1, sizeof(buffer), f)) > 0)
        bytes.insert(bytes.end(), buffer, buffer + n);
    fclose(f);
    return true;
}

int DecodeMP3(const std::vector<uint8_t>& in, FILE* pcm, FILE* floats, unsigned seed)
{
    MP3DecoderHandle* slot = nullptr;
    if (CreateMP3Decoder(&slot) != MP3_OK)
        return 1;
    std::mt19937 rng(seed);
    std::uniform_int_distribution<int> chunk(1, 8192);
    std::vector<float> tap(1152 * 2);
    int16_t out[1152 * 2];
    size_t pos = 0;
    int frames = 0;
    int concealed = 0;
    for (;;) {
        if (floats)
            MP3DecSetFloatTapForTesting(slot, tap.data());
        int bytes = 0;
        int rate = 0;
        int channels = 0;
        const int status = DecodeMP3Data(&slot, out, sizeof(out), &bytes, &rate, &channels);
        if (status == kMP3FrameDecoded) {
            frames++;
            const MP3StreamInfo* info = MP3DecGetInfo(slot);
            concealed += info->sideInfoWarning + info->reservoirWarning;
            fwrite(out, 1, static_cast<size_t>(bytes), pcm);
            if (floats)
                fwrite(tap.data(), sizeof(float), static_cast<size_t>(bytes / 2), floats);
            continue;
        }
        if (status == kMP3NeedInput) {
            const int want = seed ? chunk(rng) : 65536;
            const int count = static_cast<int>(in.size() - pos < static_cast<size_t>(want) ? in.size() - pos : want);
            const int taken = PushMP3Data(&slot, count, in.data() + pos);
            if (taken > 0)
                pos += static_cast<size_t>(taken);
            if (pos == in.size() && slot)
                MP3DecSetEndOfInput(slot);
            continue;
        }
        printf("frames %d concealed %d end %d\n", frames, concealed, status);
        break;
    }
    DestroyMP3Decoder(&slot);
    return 0;
}

int WalkHeaders(const std::vector<uint8_t>& in)
{
    size_t pos = 0;
    MP3FrameDescription d{};
    int rate = 0;
    while (pos + 4 <= in.size()) {
        if (ParseMP3FrameHeader(in.data() + pos, &d)) {
            printf("frame %zu %d %d %d\n", pos, d.frameBits / 8, d.samplesPerFrame, d.sampleRate);
            rate = d.sampleRate;
            pos += static_cast<size_t>(d.frameBits / 8);
        } else {
            pos++;
        }
    }
    // The count at 44.1 kHz rate bits, scaled back to the frames' rate.
    SoundFormat sound{};
    sound.Init(kSoundCodecMP3 | kSoundRateMask | kSound16Bit | kSoundStereo, 0, true, 0, 0);
    sound.SetDataRange(in.data(), in.size());
    sound.sampleCount = 0x7FFFFFFF;
    sound.ClampSampleCount();
    printf("samples %.3f\n", rate ? sound.exactSampleCount * rate / 44100.0 : 0.0);
    return 0;
}

uint32_t BigEndian(const uint8_t* p, int n)
{
    uint32_t v = 0;
    for (int i = 0; i < n; i++)
        v = (v << 8) | p[i];
    return v;
}

// The frames one packet of a codec gives.
int64_t PacketFrames(const SoundFormat& sound)
{
    if (sound.Codec() == kSoundCodecADPCM)
        return ADPCMSoundDecompressor::FramesIn(sound.data, sound.dataLength, sound.IsStereo());
    if (sound.Codec() == kSoundCodecSpeex)
        return 320 * 64; // as many as the packet gives

    return sound.sampleCount;
}

int DecodeFlv(const std::vector<uint8_t>& in, FILE* pcm)
{
    if (in.size() < 13 || memcmp(in.data(), "FLV", 3) != 0)
        return 1;
    SoundDecompressor* decompressor = nullptr;
    int32_t codec = -1;
    SoundFormat sound{};
    std::vector<uint8_t> out;
    for (size_t pos = BigEndian(in.data() + 5, 4) + 4; pos + 11 <= in.size();) {
        const uint8_t type = in[pos];
        const size_t size = BigEndian(in.data() + pos + 1, 3);
        const size_t body = pos + 11;
        pos = body + size + 4;
        if (type != 8 || size < 1 || body + size > in.size())
            continue;
        const int32_t format = in[body];
        if ((format & kSoundCodecMask) != codec) {
            delete decompressor;
            codec = format & kSoundCodecMask;
            decompressor = CreateSoundDecompressor(codec, nullptr);
            if (!decompressor)
                return 1;
        }
        sound.Init(format, static_cast<int32_t>(size - 1), true, 1, 8);
        sound.SetDataRange(in.data() + body + 1, size - 1);
        decompressor->Setup(&sound, true, true);
        const int64_t frames = PacketFrames(sound);
        out.resize(static_cast<size_t>(frames) * 4);
        const int got = decompressor->Decompress(out.data(), static_cast<int>(frames));
        fwrite(out.data(), 1, static_cast<size_t>(got) * sound.BytesPerFrame(), pcm);
    }
    delete decompressor;
    return 0;
}

} // namespace

// The G.711 converters over a whole file, one sample or code at a time.
int ConvertG711(const char* direction, bool aLaw, const std::vector<uint8_t>& in, FILE* out)
{
    if (strcmp(direction, "g711enc") == 0) {
        for (size_t i = 0; i + 1 < in.size(); i += 2) {
            const int16_t s = static_cast<int16_t>(in[i] | (in[i + 1] << 8));
            fputc(aLaw ? G711::LinearToALaw(s) : G711::LinearToULaw(s), out);
        }
    } else {
        for (uint8_t code : in) {
            const int16_t s = aLaw ? G711::ALawToLinear(code) : G711::ULawToLinear(code);
            fputc(s & 0xFF, out);
            fputc((s >> 8) & 0xFF, out);
        }
    }
    return 0;
}

// Our Nellymoser encoder over 16-bit mono samples, into an FLV file of one
// audio tag per 8 blocks.
int EncodeNellymoser(const std::vector<uint8_t>& in, int rate, FILE* out)
{
    const int rateBits = rate == 44100 ? 3 : rate == 22050 ? 2 : rate == 11025 ? 1 : 0;
    const uint8_t flags = static_cast<uint8_t>(rate == 16000 ? 0x42 : rate == 8000 ? 0x52 : 0x62 | (rateBits << 2));
    const uint8_t header[13] = {'F', 'L', 'V', 1, 4, 0, 0, 0, 9, 0, 0, 0, 0};
    fwrite(header, 1, sizeof(header), out);
    NellymoserHandle* encoder = nullptr;
    if (NellymoserCreateEncoder(&encoder) != 0)
        return 1;
    const size_t samples = in.size() / 2;
    uint32_t time = 0;
    for (size_t at = 0; at < samples; at += 8 * 256) {
        std::vector<uint8_t> body(1, flags);
        for (int b = 0; b < 8; b++) {
            int16_t block[256] = {};
            for (int i = 0; i < 256 && at + b * 256 + i < samples; i++) {
                const size_t k = 2 * (at + b * 256 + i);
                block[i] = static_cast<int16_t>(in[k] | (in[k + 1] << 8));
            }
            uint8_t coded[64];
            NellymoserFrame frame{};
            frame.samples = block;
            frame.data = coded;
            frame.dataSize = sizeof(coded);
            NellymoserEncode(encoder, &frame);
            body.insert(body.end(), coded, coded + 64);
        }
        const size_t size = body.size();
        const uint8_t tag[11] = {8, uint8_t(size >> 16), uint8_t(size >> 8), uint8_t(size), uint8_t(time >> 16),
                                 uint8_t(time >> 8), uint8_t(time), uint8_t(time >> 24), 0, 0, 0};
        fwrite(tag, 1, sizeof(tag), out);
        fwrite(body.data(), 1, size, out);
        const uint32_t total = static_cast<uint32_t>(size + 11);
        const uint8_t previous[4] = {uint8_t(total >> 24), uint8_t(total >> 16), uint8_t(total >> 8), uint8_t(total)};
        fwrite(previous, 1, 4, out);
        time += static_cast<uint32_t>(8 * 256 * 1000 / rate);
    }
    NellymoserDestroyEncoder(&encoder);
    return 0;
}

int main(int argc, char** argv)
{
    if (argc == 5 && strcmp(argv[1], "nellyenc") == 0) {
        VXgc::GCHeap::initEntryLock();
        VXgc::GCHeap::init(VXgc::GCHeapConfig());
        std::vector<uint8_t> in;
        FILE* out = fopen(argv[4], "wb");
        if (!ReadFile(argv[2], in) || !out)
            return 2;
        const int result = EncodeNellymoser(in, atoi(argv[3]), out);
        fclose(out);
        return result;
    }
    if (argc == 5 && (strcmp(argv[1], "g711enc") == 0 || strcmp(argv[1], "g711dec") == 0)) {
        std::vector<uint8_t> in;
        FILE* out = fopen(argv[4], "wb");
        if (!ReadFile(argv[3], in) || !out)
            return 2;
        ConvertG711(argv[1], argv[2][0] == 'a', in, out);
        fclose(out);
        return 0;
    }
    const bool walk = argc == 3 && strcmp(argv[1], "walk") == 0;
    const bool flv = argc == 4 && strcmp(argv[1], "flv") == 0;
    if (!walk && !flv && (argc < 4 || strcmp(argv[1], "mp3") != 0)) {
        fprintf(stderr, "usage: %s mp3 IN OUT.s16 [OUT.f32 [CHUNKSEED]] | walk IN\n", argv[0]);
        return 2;
    }
    VXgc::GCHeap::initEntryLock();
    VXgc::GCHeap::init(VXgc::GCHeapConfig());
    std::vector<uint8_t> in;
    if (!ReadFile(argv[2], in)) {
        fprintf(stderr, "cannot read %s\n", argv[2]);
        return 2;
    }
    if (walk)
        return WalkHeaders(in);
    FILE* pcm = fopen(argv[3], "wb");
    FILE* floats = argc > 4 ? fopen(argv[4], "wb") : nullptr;
    const unsigned seed = argc > 5 ? static_cast<unsigned>(strtoul(argv[5], nullptr, 10)) : 0;
    const int result = !pcm ? 2 : flv ? DecodeFlv(in, pcm) : DecodeMP3(in, pcm, floats, seed);
    if (pcm)
        fclose(pcm);
    if (floats)
        fclose(floats);
    VXgc::GCHeap::destroy();
    VXgc::GCHeap::clearEntryLock();
    return result;
}
