// Entries of neighbouring parts of the core that the timelines and the
// heartbeat call, with do-nothing bodies until those parts are built.

#include "core/CorePlayer.h"

// Runs the queued classic actions (the action queue answers later).
void CorePlayer::DoActions(bool flag) { (void)flag; }
