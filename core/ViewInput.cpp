// Pointer input and the cursor of a view. The receivers that come with
// other subsystems (classic clip events and Mouse listeners, script mouse
// events, text-field focus and selection, drag, pan, click focus and the
// soft keyboard) are not reached yet; listeners, button tracking, the
// pointer state and the cursor are.

#include "core/View.h"

#include "core/CharacterDef.h"
#include "core/CorePlayer.h"
#include "core/DisplayList.h"
#include "core/DisplayObject.h"
#include "core/ViewEntry.h"

#include <atomic>

namespace coreplayer {

namespace {

// The pointer's source number in button tracking.
constexpr int kButtonSourcePointer = DisplayList::kSourcePointer;

// Set at the end of every press that gets past the listeners and cleared by
// every release that gets as far; shared by every player of the process.
std::atomic<bool> s_buttonHeld{false};

bool IsTextField(const SObject* object)
{
    return object && object->m_character && object->m_character->m_type == kCharEditText;
}

} // namespace

bool View::PointerInputAllowed() const
{
    return InputAllowed() && !m_player->m_closing;
}

bool View::HandleMouseDown(int32_t x, int32_t y, int32_t extra)
{
    ViewHold hold(this);
    if (!m_player || m_player->m_dead)
        return false;
    if (NotifyMouseDownListeners(x, y) || m_player->m_paused)
        return false;
    if (!PointerInputAllowed()) {
        s_buttonHeld = true;
        return false;
    }
    return RunEntry([&] {
        m_player->m_mouseButtonDown = true;
        m_player->m_mousePressed = true;
        const SPOINT point = {x, y};
        m_player->m_mousePosition = point;
        const bool handled = TrackMouse(point, true, extra, true);
        s_buttonHeld = true;
        return handled;
    });
}

bool View::HandleMouseUp(int32_t x, int32_t y, int32_t extra)
{
    ViewHold hold(this);
    if (!m_player || m_player->m_dead || m_player->m_abortScript)
        return false;
    m_client->OnMousePressEnd();
    if (NotifyMouseUpListeners(x, y) || m_player->m_paused)
        return false;
    return RunEntry([&] {
        s_buttonHeld = false;
        // A release without a recorded press (the pointer left and came
        // back without one) does nothing more.
        if (!m_player->m_mouseButtonDown)
            return false;
        m_player->m_mouseButtonDown = false;
        m_player->m_mousePressed = false;
        const SPOINT point = {x, y};
        m_player->m_mousePosition = point;
        return TrackMouse(point, false, extra, true);
    });
}

bool View::HandleMouseMove(int32_t x, int32_t y, bool force)
{
    ViewHold hold(this);
    if (!m_player || m_player->m_dead)
        return false;
    if (NotifyMouseMoveListeners(x, y) || !PointerInputAllowed())
        return false;
    const SPOINT point = {x, y};
    if (!force && point.x == m_player->m_pointerCache.x && point.y == m_player->m_pointerCache.y)
        return false;
    m_player->m_pointerCache = point;
    m_player->m_mousePosition = point;
    return TrackMouse(point, m_player->m_mousePressed, 0, true);
}

bool View::HandleMouseWheel(int32_t delta, int32_t x, int32_t y)
{
    (void)delta;
    (void)x;
    (void)y;
    ViewHold hold(this);
    if (!m_player || m_player->m_dead || !PointerInputAllowed())
        return false;
    // The wheel's receivers (script wheel events, scrolling text fields,
    // the Mouse listeners) come with their subsystems.
    return false;
}

void View::HandlePointerCrossing(bool left)
{
    if (!m_player || m_player->m_dead || m_player->m_paused)
        return;
    RunEntry([&] {
        DisplayList* list = m_displayList;
        if (left) {
            m_player->m_pointerInWindow = -1;
            // Nothing is under the pointer now: buttons roll out.
            if (list && list->UpdateButtons(nullptr, false, kButtonSourcePointer))
                UpdateScreen();
        } else {
            m_player->m_pointerInWindow = 0;
            m_player->SetSystemCursor(UpdateMouseCursor());
        }
        return true;
    });
}

bool View::TrackMouse(const SPOINT& point, bool down, int32_t extra, bool fromShell)
{
    (void)extra;
    DisplayList* list = m_displayList;
    if (!m_player || !list || m_player->m_paused)
        return false;
    SObject* hit = list->HitTestCached(point, 0);
    bool handled = false;
    if (IsTextField(hit)) {
        // A pointer over a text field is over no button; the field's own
        // focus and selection come with text fields.
        if (down)
            m_client->OnMousePressBegin();
        else
            m_client->OnMousePressEnd();
        hit = nullptr;
    } else {
        list->m_textCursorHint = 0;
    }
    if (list->UpdateButtons(hit, down, kButtonSourcePointer)) {
        if (fromShell)
            UpdateScreen();
        m_player->SetSystemCursor(UpdateMouseCursor());
        if (list->PointerTrackerButton() && down)
            m_client->OnMousePressBegin();
        else
            m_client->OnMousePressEnd();
        handled = true;
    }
    // Content of SWF 6 and later hears the pointer wherever it is; older
    // content only over the stage.
    SRECT viewport;
    GetViewportRect(&viewport);
    const bool inside = !RectIsEmpty(viewport) && point.x >= viewport.xmin && point.x < viewport.xmax &&
                        point.y >= viewport.ymin && point.y < viewport.ymax;
    if (m_player->GetExecutingSwfVersion() >= 6 || inside) {
        m_player->m_pointerInWindow = down ? 1 : 0;
        m_player->m_mousePosition = point;
    } else {
        m_player->m_pointerInWindow = -1;
    }
    return handled;
}

int32_t View::UpdateMouseCursor()
{
    DisplayList* list = m_displayList;
    if (!m_player || !list)
        return m_cursorKind;
    // Cursors set by script come with the Mouse cursor interface.
    int32_t kind = 1;
    SObject* candidate = list->PointerTrackerButton();
    if (m_player->m_pointerHidden) {
        kind = 0;
    } else if (candidate) {
        const bool button = candidate->m_character && candidate->m_character->m_type == kCharButton;
        if (button) {
            // The classic useHandCursor setting (true by default) is read
            // once per object the pointer comes over.
            if (candidate != m_player->m_lastCursorObject) {
                m_player->m_lastCursorObject = candidate;
                m_player->m_lastCursorUsesHand = true;
            }
            kind = m_player->m_lastCursorUsesHand ? 2 : 1;
        }
    }
    if (list->m_textCursorHint == 1)
        kind = 2;
    else if (list->m_textCursorHint == 2)
        kind = IsFullScreen() && !IsFullScreenRequested() ? 1 : 4;
    m_cursorKind = kind;
    return kind;
}

} // namespace coreplayer
