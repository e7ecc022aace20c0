// A stand-in for libasound with the entry points the microphone code
// resolves, built by the tests. Cards and PCMs are the tests' own records.

#include "AlsaStandin.h"

#include <cstdlib>

namespace {

struct Info {
    unsigned device;
    unsigned subdevice;
    int stream;
};

StandinAlsaStats s_stats;

} // namespace

#define EXPORT extern "C" __attribute__((visibility("default")))

EXPORT StandinAlsaStats* standin_alsa_stats()
{
    return &s_stats;
}

EXPORT int snd_pcm_info_malloc(Info** info)
{
    if (s_stats.failInfoAlloc)
        return -12;
    *info = static_cast<Info*>(calloc(1, sizeof(Info)));
    s_stats.infoAllocs++;
    return 0;
}

EXPORT void snd_pcm_info_free(Info* info)
{
    s_stats.infoFrees++;
    free(info);
}

EXPORT int snd_ctl_pcm_next_device(StandinCard* card, int* device)
{
    if (card->stuck) {
        *device = 0;
        return 0;
    }
    int next = *device + 1;
    *device = next < card->deviceCount ? next : -1;
    return 0;
}

EXPORT void snd_pcm_info_set_device(Info* info, unsigned device)
{
    info->device = device;
}

EXPORT void snd_pcm_info_set_subdevice(Info* info, unsigned subdevice)
{
    info->subdevice = subdevice;
}

EXPORT void snd_pcm_info_set_stream(Info* info, int stream)
{
    info->stream = stream;
}

EXPORT int snd_ctl_pcm_info(StandinCard* card, Info* info)
{
    s_stats.infoQueries++;
    bool capture = info->stream == 1 && info->subdevice == 0 && info->device < 8
        && int(info->device) < card->deviceCount && card->capture[info->device];
    return capture ? 0 : -2; // -ENOENT, as ALSA answers for a missing stream
}

EXPORT int snd_pcm_drop(StandinPcm* pcm)
{
    pcm->dropped++;
    return 0;
}

EXPORT int snd_pcm_close(StandinPcm* pcm)
{
    pcm->droppedBeforeClose = pcm->dropped;
    pcm->closed++;
    return 0;
}

EXPORT void snd_pcm_hw_params_free(void*)
{
    s_stats.hwParamsFrees++;
}
