#pragma once

// One top-level window onto the player: the menu bar, the "URL:" bar and
// the drawing area, a platform window showing the stage view. The program
// opens exactly one.

#include <gtk/gtk.h>
#include <string>

class DisplayList;
class LinuxStandaloneWindow;
class LinuxStandalonePlayer;
class MenuBar;
class StandaloneApplication;

namespace coreplayer {
class View;
}

class StandaloneWindow {
public:
    StandaloneWindow(StandaloneApplication* application, LinuxStandalonePlayer* player);
    // Disconnects every handler holding this object before it goes.
    ~StandaloneWindow();
    StandaloneWindow(const StandaloneWindow&) = delete;
    StandaloneWindow& operator=(const StandaloneWindow&) = delete;

    // Builds the menu bar and the URL bar.
    void SetUp();
    void OpenMovie(const char* url);
    // Opens url when the drawing area is first exposed.
    void OpenOnFirstExpose(const char* url);
    // Enabled states and check marks from the player's state.
    void RefreshMenuStates();
    // Gives the player the drawing area's X window.
    void AttachToPlayer();
    // Runs a menu command (its message number).
    void OnCommand(int command);

    GtkWidget* Window() const { return m_window; }
    LinuxStandaloneWindow* PlatformWindow() const { return m_platformWindow; }
    coreplayer::View* StageView() const { return m_view; }
    MenuBar* Menus() const { return m_menus; }
    const std::string& CurrentUrl() const { return m_currentUrl; }

private:
    static void OnMenuCommand(int command, void* data);
    static void OnMenuShow(void* data);
    static gboolean OnFirstExpose(GtkWidget* widget, GdkEventExpose* event, gpointer data);
    static void OnUrlEntered(GtkEntry* entry, gpointer data);
    static gboolean OnUrlFocusIn(GtkWidget* widget, GdkEventFocus* event, gpointer data);
    static void OnDestroyed(GtkWidget* widget, gpointer data);
    static gboolean OnDrawingFocus(GtkWidget* widget, GdkEventFocus* event, gpointer data);
    static bool TrapsAllKeys(void* data);

    StandaloneApplication* m_application;
    LinuxStandalonePlayer* m_player;
    // The stage view over the player's display list (made here when the
    // player has none yet) and the platform window that shows it.
    coreplayer::View* m_view = nullptr;
    bool m_ownsDisplayList = false;
    LinuxStandaloneWindow* m_platformWindow = nullptr;
    GtkWidget* m_window = nullptr;
    GtkWidget* m_box = nullptr;
    GtkWidget* m_drawingArea = nullptr;
    GtkWidget* m_urlEntry = nullptr;
    GtkAccelGroup* m_accelerators = nullptr;
    MenuBar* m_menus = nullptr;
    gulong m_exposeHandler = 0;
    std::string m_currentUrl;
};
