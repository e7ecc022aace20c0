// Keyboard input of a view. The receivers of keys (script keyboard events,
// classic clip events and Key listeners, button key conditions, keyboard
// navigation, text fields) come with their subsystems; until then a key is
// recorded in the player's current key record and answers "not handled",
// except where the input method takes it.

#include "core/View.h"

#include "core/CorePlayer.h"
#include "core/ViewEntry.h"

namespace coreplayer {

bool View::InputAllowed() const
{
    return m_player && !m_player->m_paused && !m_player->m_dialogThreadBusy && !m_player->m_abortScript;
}

bool View::HandleKeyDown(const VireoKey& key, bool* out)
{
    if (out)
        *out = true;
    m_keyDownCount++;
    m_keyDownResult = false;
    if (!InputAllowed())
        return false;
    const bool handled = RunEntry([&] {
        VireoKey& record = m_player->m_lastKey;
        record = key;
        record.isDown = true;
        m_savedKeyLocation = record.location;
        return false;
    });
    if (out)
        *out = m_keyDownResult;
    return handled;
}

bool View::HandleKeyUp(const VireoKey& key)
{
    if (!m_player)
        return false;
    // From SWF 8 on, a release pairs with a recorded press.
    if (m_player->GetExecutingSwfVersion() >= 8 && m_keyDownCount == 0)
        return false;
    // Under older content a release without a press is delivered, but the
    // count never goes below zero: a later press must pair with its release.
    if (m_keyDownCount > 0)
        m_keyDownCount--;
    if (!InputAllowed())
        return false;
    return RunEntry([&] {
        VireoKey& record = m_player->m_lastKey;
        record = key;
        record.isDown = false;
        record.location = m_savedKeyLocation;
        return false;
    });
}

bool View::HandleKeyEvent(const VireoKey& key, bool force, int32_t* out)
{
    (void)key;
    if (m_keyDownResult) {
        // A script cancelled the press: its character is not delivered.
        m_keyDownResult = false;
        if (!force)
            return false;
    }
    if (out)
        *out = 0;
    if (!m_player || m_player->m_paused || m_player->m_dialogThreadBusy)
        return false;
    return RunEntry([&] { return m_client->FilterKeyThroughIME(); });
}

} // namespace coreplayer
