#pragma once

// The entry guard of the view's input operations (shared by the key, pointer
// and expose entries).

#include "core/CorePlayer.h"
#include "core/View.h"
#include "vxgc/GC.h"
#include "vxgc/GCEntryFrame.h"

namespace coreplayer {

// A counted reference on a view for the length of an entry: the player may
// drop its own while an event handler runs.
class ViewHold {
public:
    explicit ViewHold(View* view) : m_view(view) { m_view->IncrementRef(); }
    ~ViewHold() { m_view->DecrementRef(); }
    ViewHold(const ViewHold&) = delete;
    ViewHold& operator=(const ViewHold&) = delete;

private:
    View* m_view;
};

template <class Work> bool View::RunEntry(Work&& work)
{
    ViewHold hold(this);
    CorePlayer* player = m_player;
    if (!player || player->m_dead)
        return false;
    if (player->ShouldTerminate()) {
        player->Terminate();
        return false;
    }
    bool result = false;
    const bool entered = VXgc::runInEntryFrame(
        [&] {
            VXgc::GCEnterScope scope(player->m_gc);
            CorePlayerScope playerScope(player);
            result = work();
        },
        [] {});
    return entered && result;
}

} // namespace coreplayer
