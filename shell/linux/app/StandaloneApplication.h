#pragma once

// The application object of the standalone program: made once per process,
// it owns the player and runs the main loop. Deleting the player is always
// done here, outside any callback of the player's own timer.

#include <glib.h>
#include <string>

class LinuxStandalonePlayer;
class PlatformGlobals;

class StandaloneApplication {
public:
    // The application (made on the first call with the player it then owns).
    static StandaloneApplication* Instance(PlatformGlobals* glob, LinuxStandalonePlayer* player);
    static StandaloneApplication* Get();
    // Stops the frame timer, deletes the player and the application; does
    // nothing when there is none.
    static void DestroyInstance();

    LinuxStandalonePlayer* Player() const { return m_player; }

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

    PlatformGlobals* m_glob;
    LinuxStandalonePlayer* m_player;
    GMainLoop* m_loop = nullptr;
    int m_quitRequests = 0;
    std::string m_pendingUrl;
    guint m_openSource = 0;
    guint m_deleteSource = 0;
};
