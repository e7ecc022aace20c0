#pragma once

// The entry guard of every GTK handler that calls into the core: a player
// that should terminate is terminated and nothing runs; otherwise the work
// runs inside an entry frame (an out-of-memory abort lands back here) with
// the collector's and the player's scopes open, holding the view.

#include "core/CorePlayer.h"
#include "core/View.h"
#include "core/ViewEntry.h"
#include "vxgc/GC.h"
#include "vxgc/GCEntryFrame.h"

template <class Work> bool RunInCore(CorePlayer* player, coreplayer::View* view, Work&& work)
{
    if (!player || !view || player->m_dead)
        return false;
    coreplayer::ViewHold hold(view);
    if (player->ShouldTerminate()) {
        player->Terminate();
        return false;
    }
    return VXgc::runInEntryFrame(
        [&] {
            VXgc::GCEnterScope scope(player->m_gc);
            CorePlayerScope playerScope(player);
            work();
        },
        [] {});
}

// Sets the player's in-input-event flag for the length of a real input
// delivery (key, button, menu): what the user-interaction checks read.
class InputEventScope {
public:
    explicit InputEventScope(CorePlayer* player) : m_player(player) { m_player->m_inInputEvent = true; }
    ~InputEventScope() { m_player->m_inInputEvent = false; }
    InputEventScope(const InputEventScope&) = delete;
    InputEventScope& operator=(const InputEventScope&) = delete;

private:
    CorePlayer* m_player;
};
