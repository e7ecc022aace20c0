// The stream-sound look-ahead: a timeline's stream channel pulls its
// SoundStreamBlock tags ahead of the playhead, one frame per call, so that
// the sound is decoded before the frames that show with it.

#include "core/ScriptPlayer.h"

#include "core/CorePlayer.h"
#include "core/SwfTags.h"

#include "platform/PlatformClock.h"

#include <cmath>

namespace {
// Seconds of stream buffered without a player.
constexpr int32_t kDefaultBufferSeconds = 5;
// Frames awaited after a shortage when the frame rate is 0.
constexpr int32_t kFramesWithoutRate = 100;
} // namespace

void ScriptThread::BeginStreamLookAhead()
{
    SoundStreamState* state = GetSoundStreamState();
    if (!state)
        return;
    // The tag's real start, whatever its header's form.
    state->lookAheadPos = m_stream.tagStart;
    state->framesPassed = m_currentFrame < 0 ? 0 : m_currentFrame;
    state->ended = state->waiting = 0;
}

void ScriptThread::RunDefinitionAt(const SwfStream& s, int code)
{
    const int32_t pos = m_stream.pos, tagStart = m_stream.tagStart, tagEnd = m_stream.tagEnd;
    const uint16_t tagCode = m_stream.tagCode;
    const uint8_t error = m_stream.error;
    m_stream.pos = s.pos;
    m_stream.tagStart = s.tagStart;
    m_stream.tagEnd = s.tagEnd;
    m_stream.tagCode = static_cast<uint16_t>(code);
    m_stream.error = 0;
    m_stream.InitBits();
    ProcessDefinitionTag(code);
    if (m_stream.error && m_player)
        m_player->SetScriptAbort(true);
    m_stream.pos = pos;
    m_stream.tagStart = tagStart;
    m_stream.tagEnd = tagEnd;
    m_stream.tagCode = tagCode;
    m_stream.error = error;
    m_stream.InitBits();
}

int ScriptThread::StreamLookAhead(StreamBlockConsumer* consumer)
{
    SoundStreamState* state = m_soundStream;
    ScriptPlayer* movie = m_owner;
    if (!state || !movie || state->ended || state->lookAheadPos <= 0)
        return 0;
    if (state->waiting) {
        // Enough must have arrived before the stream goes on: the buffer
        // time's worth of frames, or of wall time without synchronisation.
        const int32_t seconds = m_player ? m_player->m_soundBufferTime : kDefaultBufferSeconds;
        if (state->noSync) {
            if (int64_t(PlatformGetTickCount()) - state->shortageTick < int64_t(seconds) * 1000)
                return 0;
        } else {
            const double frames =
                movie->m_framePeriod > 0 ? std::rint(seconds * 1000.0 / movie->m_framePeriod) : kFramesWithoutRate;
            if (movie->m_framesLoaded < frames + state->framesPassed)
                return 0;
        }
        state->waiting = 0;
    }

    SwfStream s;
    s.AttachShared(m_stream.Buffer(), state->lookAheadPos, -1);
    for (;;) {
        const int code = s.ReadTagHeader(m_endOfData);
        if (code == SwfStream::kTagNeedsData) {
            state->shortageTick = PlatformGetTickCount();
            state->waiting = 1;
            return movie->m_framesLoaded >= movie->m_frameCount ? 1 : 0;
        }
        if (code < 0) {
            AbortCorruptData();
            return 0;
        }
        state->lookAheadPos = s.tagEnd;
        switch (code) {
        case stagEnd:
            state->ended = 1;
            return 1;
        case stagShowFrame:
            state->framesPassed++;
            return 1;
        case stagDefineSound:
        case kTagLoadedMp3Sound:
            RunDefinitionAt(s, code);
            break;
        case stagSoundStreamBlock: {
            // MP3 blocks say how many samples they hold; Nellymoser blocks
            // hold 4 a byte; the others a head's worth.
            const int codec = state->streamFormat >> 4;
            int32_t samples = state->samplesPerBlock;
            int32_t seek = 0;
            if (codec == 2) {
                samples = s.ReadU16();
                seek = s.ReadS16();
            } else if (codec >= 4 && codec <= 6) {
                samples = 4 * (s.tagEnd - s.pos);
            }
            if (!s.error && consumer)
                consumer->StreamBlock(s.pos, s.tagEnd - s.pos, samples, seek);
            break;
        }
        default:
            // StartSound and StartSound2 start channels of the sound
            // subsystem; everything else belongs to the playhead.
            break;
        }
        s.pos = s.tagEnd;
    }
}
