#pragma once

// The application object of the standalone program: made once per process,
// it owns the player and runs the main loop. Deleting the player is always
// done here, outside any callback of the player's own timer.

#include <gtk/gtk.h>
#include <string>
#include <vector>

class LinuxStandalonePlayer;
class PlatformGlobals;
class StandaloneWindow;

class StandaloneApplication {
public:
    // The application (made on the first call with the player it then owns).
    static StandaloneApplication* Instance(PlatformGlobals* glob, LinuxStandalonePlayer* player);
    static StandaloneApplication* Get();
    // Stops the frame timer, deletes the player and the application; does
    // nothing when there is none.
    static void DestroyInstance();

    LinuxStandalonePlayer* Player() const { return m_player; }
    // The window, when the program has a display (null otherwise).
    StandaloneWindow* Window() const { return m_window; }
    // Whether windows are made: set once GTK found a display.
    static void SetHasDisplay(bool hasDisplay);

    // Builds the window's menus and URL bar.
    void SetUpWindows();
    // Opens a URL, or an existing path (made absolute), in the player; a
    // path that does not exist opens nothing.
    void OpenURL(const char* text);
    // The window's GTK window went: the window is deleted, and the main
    // loop ends when none remains.
    void OnWindowDestroyed(StandaloneWindow* window);
    // About boxes open now (for tests).
    int AboutBoxCount() const { return m_aboutBoxes; }

    // Runs the main loop until QuitMainLoop.
    void RunMainLoop();
    // Ends the main loop; only the first call counts.
    void QuitMainLoop();
    int QuitRequests() const { return m_quitRequests; }
    bool QuitRequested() const { return m_quitRequests > 0; }

    // Opens url once the main loop runs (the window's first expose, once
    // the window exists).
    void OpenOnFirstExpose(const char* url);
    // Deletes the player once the current callback has returned; the
    // program goes on without a movie.
    void DeletePlayerLater();
    void ShowAbout();

private:
    StandaloneApplication(PlatformGlobals* glob, LinuxStandalonePlayer* player);
    ~StandaloneApplication();
    void DeletePlayer();
    static gboolean OpenPending(gpointer data);
    static gboolean DeletePending(gpointer data);
    static void OnAboutDestroyed(GtkWidget* widget, gpointer data);
    static void OnAboutOk(GtkWidget* button, gpointer data);

    PlatformGlobals* m_glob;
    LinuxStandalonePlayer* m_player;
    GMainLoop* m_loop = nullptr;
    int m_quitRequests = 0;
    std::string m_pendingUrl;
    guint m_openSource = 0;
    guint m_deleteSource = 0;
    StandaloneWindow* m_window = nullptr;
    GtkWidget* m_lastAbout = nullptr;
    int m_aboutBoxes = 0;
    std::vector<GtkWidget*> m_aboutWindows;
};
