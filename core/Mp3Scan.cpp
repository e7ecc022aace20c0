#include "core/Mp3Scan.h"

#include "media/codecs/MP3FrameHeader.h"

int32_t FindMp3FrameStart(const uint8_t* data, int32_t length)
{
    for (int32_t at = 0; length - at > 3; at++) {
        if (data[at] != 0xFF)
            continue;
        MP3FrameDescription d;
        if (!ParseMP3FrameHeader(data + at, &d))
            continue;
        const int32_t remaining = length - at;
        const int32_t frameBytes = d.frameBits / 8;
        if (frameBytes == remaining)
            return at; // one frame that fills the rest
        MP3FrameDescription next;
        if (frameBytes > 0 && frameBytes < remaining - 3 && ParseMP3FrameHeader(data + at + frameBytes, &next))
            return at;
    }
    return -1;
}

Mp3ScanResult ScanMp3(const uint8_t* data, int32_t length)
{
    Mp3ScanResult r = {0, 0.0, 0, false};
    const int32_t start = FindMp3FrameStart(data, length);
    if (start < 0)
        return r;
    r.start = start;
    r.found = true;
    for (int32_t at = start; length - at > 3;) {
        MP3FrameDescription d;
        if (!ParseMP3FrameHeader(data + at, &d) || d.frameBits / 8 <= 0)
            break;
        r.totalSamples += d.samplesPerFrame;
        r.sampleRate = d.sampleRate;
        at += d.frameBits / 8;
    }
    return r;
}
