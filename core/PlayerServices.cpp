// Services of the classic interpreter and the sound layer that the
// heartbeat runs, in the least form the player needs before those exist.

#include "core/CorePlayer.h"

// Sound-completion callbacks: no sound plays yet, so none is owed.
void CorePlayer::DispatchSoundCompletions() {}

// The queued getURL and load requests of scripts; a pending quit is handled
// first, as the services tick does.
void CorePlayer::ProcessURLRequests(bool discard)
{
    if (!discard)
        CheckQuit();
}

// The adaptive frame rate: mode 0 (every frame drawn) until the late and
// fast frame counters exist.
void CorePlayer::AdjustFrameRateMode() {}

// Keeping the system awake while the player's sound plays: no sound yet.
void CorePlayer::PeriodicMaintenance() {}
