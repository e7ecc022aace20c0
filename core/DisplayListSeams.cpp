// Entries of neighbouring parts of the core that the timelines and the
// heartbeat call, with do-nothing bodies until those parts are built.

#include "core/CorePlayer.h"

// The screen update of every view (the view's rendering answers later).
void CorePlayer::UpdateScreens() {}

// The frame clock's start and stop (the view's screen update answers later).
void CorePlayer::StartFrameClock() {}
void CorePlayer::StopFrameClock() {}

// Runs the queued classic actions (the action queue answers later).
void CorePlayer::DoActions(bool flag) { (void)flag; }
