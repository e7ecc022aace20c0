// A platform window showing a view whose frames are a fixed test pattern,
// for the window tests under Xvfb. The probe plays no movie: it draws the
// pattern into the back buffer itself each time the view's display context
// is made or resized, keeps the display list from drawing there, and asks
// for a repaint;
// everything else (context choice, blits, exposes, resizes) is the
// real path. It prints "context <description> <width>x<height>" after each
// pattern and ends cleanly on SIGTERM so that the leak checker runs.
//
// Input: pointer presses, moves and releases that reach the view are
// printed as "down|move|up <x> <y> input <flag>" (the flag: the player's
// in-input-event flag at that moment), keys the view recorded as
// "key <code> down|up shift|- control|- location <n>", cursor changes as
// "cursor <kind>".
//
// SIGUSR2 captures a screen rectangle reaching far beyond the drawing
// window through the display context and prints "capture <width>x<height>"
// (0x0 for none).
//
// SIGUSR1 switches full screen; entering it first sets the content's
// full-screen source rectangle to the windowed size, so that the picture is
// that part of the back buffer scaled and letterboxed. The window manager's
// frame extents are printed as "extents <left> <right> <top> <bottom>" when
// they change.
//
// The pattern: four quadrants, red, green, blue and white, split at half
// the width and height of the source rectangle (the whole back buffer
// when there is none).

#include "core/DisplayContext.h"
#include "core/DisplayList.h"
#include "core/View.h"
#include "core/tests/QuietPlatformPlayer.h"
#include "platform/PlatformGlobals.h"
#include "platform/VireoString.h"
#include "shell/linux/display/UnixBitmapSurface.h"
#include "shell/linux/ui/Cursors.h"
#include "shell/linux/window/UnixPlatformWindow.h"
#include "vxgc/GC.h"
#include "vxgc/GCEntryFrame.h"
#include "vxgc/GCHeap.h"

#include <X11/Xlib.h>
#include <gdk/gdkx.h>
#include <glib-unix.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

class ProbePlayer : public QuietPlatformPlayer {
public:
    using QuietPlatformPlayer::QuietPlatformPlayer;
    void SetSystemCursor(int kind) override
    {
        if (kind == lastCursor)
            return;
        lastCursor = kind;
        UnixCursors::SetSystemCursor(UnixCursors::GdkXDisplay(), drawingWindow, kind);
        printf("cursor %d\n", kind);
        fflush(stdout);
    }
    Window drawingWindow = 0;
    int lastCursor = -1;
};

class InputLog : public coreplayer::View::EventListener {
public:
    explicit InputLog(CorePlayer* player) : m_player(player) {}
    bool OnMouseDown(coreplayer::View*, int32_t x, int32_t y) override { return Print("down", x, y); }
    bool OnMouseMove(coreplayer::View*, int32_t x, int32_t y) override { return Print("move", x, y); }
    bool OnMouseUp(coreplayer::View*, int32_t x, int32_t y) override { return Print("up", x, y); }

private:
    bool Print(const char* what, int32_t x, int32_t y)
    {
        printf("%s %d %d input %d\n", what, x, y, m_player->m_inInputEvent ? 1 : 0);
        fflush(stdout);
        return false;
    }
    CorePlayer* m_player;
};

struct Probe {
    CorePlayer* player = nullptr;
    DisplayList* list = nullptr;
    coreplayer::View* view = nullptr;
    LinuxStandaloneWindow* window = nullptr;
    DisplayContext* patterned = nullptr;
    int32_t width = 0, height = 0;
    GMainLoop* loop = nullptr;
    VireoKey lastKey = {};
    FrameExtents extents = {-1, -1, -1, -1};
};

void PrintExtentsChange(Probe* probe)
{
    const FrameExtents e = probe->window->GetFrameExtents();
    const FrameExtents& last = probe->extents;
    if (e.left == last.left && e.right == last.right && e.top == last.top && e.bottom == last.bottom)
        return;
    probe->extents = e;
    printf("extents %d %d %d %d\n", e.left, e.right, e.top, e.bottom);
    fflush(stdout);
}

gboolean OnCapture(gpointer data)
{
    auto* probe = static_cast<Probe*>(data);
    DisplayContext* context = probe->view->GetDisplayContext();
    PixelBuffer* capture = context ? context->CaptureScreenRect({-100000, 100000, -100000, 100000}) : nullptr;
    printf("capture %dx%d\n", capture ? capture->width : 0, capture ? capture->height : 0);
    fflush(stdout);
    delete capture;
    return TRUE;
}

gboolean OnToggleFullScreen(gpointer data)
{
    auto* probe = static_cast<Probe*>(data);
    VXgc::runInEntryFrame(
        [&] {
            VXgc::GCEnterScope scope(probe->player->m_gc);
            CorePlayerScope playerScope(probe->player);
            const bool enter = !probe->view->IsFullScreen();
            if (enter && probe->width > 0)
                probe->player->m_fullScreenSourceRect = {0, probe->width, 0, probe->height};
            probe->view->SetFullScreen(enter, false);
            printf("fullscreen %d\n", probe->view->IsFullScreen() ? 1 : 0);
            fflush(stdout);
        },
        [] {});
    return TRUE;
}

void PrintKeyChange(Probe* probe)
{
    const VireoKey& key = probe->player->m_lastKey;
    const VireoKey& last = probe->lastKey;
    if (key.key == last.key && key.isDown == last.isDown && key.shift == last.shift && key.control == last.control)
        return;
    probe->lastKey = key;
    printf("key %d %s %s %s location %d\n", key.key, key.isDown ? "down" : "up", key.shift ? "shift" : "-",
           key.control ? "control" : "-", key.location);
    fflush(stdout);
}

void DrawPattern(Probe* probe, UnixBitmapSurface* surface)
{
    const SRECT& source = probe->player->m_fullScreenSourceRect;
    const bool full = probe->view->IsFullScreen() && !RectIsEmpty(source);
    const int32_t w = full ? source.xmax : surface->width, h = full ? source.ymax : surface->height;
    const uint8_t red[3] = {0, 0, 255}, green[3] = {0, 255, 0}, blue[3] = {255, 0, 0}, white[3] = {255, 255, 255};
    surface->FillRect(red, {0, w / 2, 0, h / 2});
    surface->FillRect(green, {w / 2, w, 0, h / 2});
    surface->FillRect(blue, {0, w / 2, h / 2, h});
    surface->FillRect(white, {w / 2, w, h / 2, h});
    VireoString description;
    probe->view->GetDisplayContext()->GetDescription(&description);
    printf("context %s %dx%d format %d\n", description.m_buf ? description.m_buf : "", surface->width, surface->height,
           surface->format);
    fflush(stdout);
}

// Every 20 ms: a new or resized context gets the pattern and a repaint.
gboolean Refresh(gpointer data)
{
    auto* probe = static_cast<Probe*>(data);
    VXgc::runInEntryFrame(
        [&] {
            VXgc::GCEnterScope scope(probe->player->m_gc);
            CorePlayerScope playerScope(probe->player);
            PrintKeyChange(probe);
            PrintExtentsChange(probe);
            probe->view->EnsureDisplayContext(false);
            DisplayContext* context = probe->view->GetDisplayContext();
            PixelBuffer* surface = context ? context->GetSurface() : nullptr;
            if (!surface || !surface->IsValid())
                return;
            if (context == probe->patterned && surface->width == probe->width && surface->height == probe->height)
                return;
            probe->patterned = context;
            probe->width = surface->width;
            probe->height = surface->height;
            DrawPattern(probe, static_cast<UnixBitmapSurface*>(surface));
            // The pattern stands for the frame: the display list draws
            // nowhere, so nothing of its own covers the pattern.
            if (DisplayList* list = probe->view->GetDisplayList()) {
                list->SetPixelBuffer(nullptr);
                list->ClearViewDirtyRects();
            }
            probe->view->GetViewClient()->InvalidateRect({kRectEmptyCoord, 0, 0, 0});
        },
        [] {});
    return TRUE;
}

gboolean OnTerm(gpointer data)
{
    g_main_loop_quit(static_cast<Probe*>(data)->loop);
    return TRUE;
}

int IgnoreXError(Display*, XErrorEvent*) { return 0; }

} // namespace

int main(int argc, char** argv)
{
    if (!gtk_init_check(&argc, &argv))
        return 2;
    XSetErrorHandler(IgnoreXError);
    int width = argc > 1 ? atoi(argv[1]) : 320;
    int height = argc > 2 ? atoi(argv[2]) : 240;
    PlatformGlobals* glob = PlatformGlobals::Get();
    glob->SetOwnsHeap(true);
    if (!glob->Initialize())
        return 3;
    Probe probe;
    int status = 4;
    VXgc::runInEntryFrame(
        [&] {
            VXgc::GCConfig config;
            auto* gc = new VXgc::GC(VXgc::GCHeap::GetGCHeap(), VXgc::GC::kIncremental, &config);
            {
                VXgc::GCEnterScope scope(gc);
                ProbePlayer* player = CorePlayer::Create<ProbePlayer>(glob, gc);
                probe.player = player;
                probe.lastKey = player->m_lastKey;
                if (!probe.player)
                    return;
                CorePlayerScope playerScope(probe.player);
                probe.list = DisplayList::Create(probe.player);
                probe.player->m_displayList = probe.list;
                probe.view = coreplayer::View::Create(probe.player, probe.list);
                probe.view->IncrementRef();
                probe.list->m_view = probe.view;
                probe.list->m_backgroundColor = 0xFF336699u;
                probe.window = new LinuxStandaloneWindow(probe.player, probe.view, nullptr);
                InputLog inputLog(probe.player);
                probe.view->AddListener(&inputLog);
                if (probe.window->Create()) {
                    if (GdkWindow* drawing = probe.window->Client()->GetDrawingWindow())
                        player->drawingWindow = GDK_WINDOW_XID(drawing);
                    probe.window->SetTitle("vireo display probe");
                    probe.window->SetSize(width, height);
                    probe.window->Present();
                    probe.loop = g_main_loop_new(nullptr, FALSE);
                    const guint timer = g_timeout_add(20, Refresh, &probe);
                    const guint term = g_unix_signal_add(SIGTERM, OnTerm, &probe);
                    const guint toggle = g_unix_signal_add(SIGUSR1, OnToggleFullScreen, &probe);
                    const guint capture = g_unix_signal_add(SIGUSR2, OnCapture, &probe);
                    g_main_loop_run(probe.loop);
                    g_source_remove(timer);
                    g_source_remove(term);
                    g_source_remove(toggle);
                    g_source_remove(capture);
                    g_main_loop_unref(probe.loop);
                    status = 0;
                }
                // The deferred destruction runs before the view goes.
                probe.window->Close();
                const gint64 end = g_get_monotonic_time() + 2 * G_USEC_PER_SEC;
                while (!probe.window->IsClosed() && g_get_monotonic_time() < end)
                    g_main_context_iteration(nullptr, TRUE);
                probe.window->Release();
                probe.view->RemoveListener(&inputLog);
                probe.view->FreeDisplayContext();
                probe.list->m_view = nullptr;
                probe.player->m_displayList = nullptr;
                probe.view->DecrementRef();
                delete probe.player;
            }
            delete gc;
        },
        [] {});
    glob->Shutdown();
    return status;
}
