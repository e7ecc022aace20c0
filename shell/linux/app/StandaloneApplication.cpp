#include "shell/linux/app/StandaloneApplication.h"

#include "shell/linux/app/LinuxStandalonePlayer.h"
#include "vxgc/GC.h"

namespace {
StandaloneApplication* s_instance = nullptr;
}

StandaloneApplication* StandaloneApplication::Instance(PlatformGlobals* glob, LinuxStandalonePlayer* player)
{
    if (!s_instance)
        s_instance = new StandaloneApplication(glob, player);
    return s_instance;
}

StandaloneApplication* StandaloneApplication::Get() { return s_instance; }

void StandaloneApplication::DestroyInstance()
{
    StandaloneApplication* application = s_instance;
    s_instance = nullptr;
    delete application;
}

StandaloneApplication::StandaloneApplication(PlatformGlobals* glob, LinuxStandalonePlayer* player)
    : m_glob(glob), m_player(player)
{
    if (m_player)
        m_player->m_application = this;
}

StandaloneApplication::~StandaloneApplication()
{
    if (m_openSource)
        g_source_remove(m_openSource);
    if (m_deleteSource)
        g_source_remove(m_deleteSource);
    DeletePlayer();
    if (m_loop)
        g_main_loop_unref(m_loop);
}

void StandaloneApplication::DeletePlayer()
{
    LinuxStandalonePlayer* player = m_player;
    if (!player)
        return;
    m_player = nullptr;
    player->StopFrameTimer();
    player->m_application = nullptr;
    // Terminate deletes it inside the collector's scope (or without, when
    // the heap refuses entries).
    player->Terminate();
}

void StandaloneApplication::RunMainLoop()
{
    if (m_quitRequests)
        return;
    if (!m_loop)
        m_loop = g_main_loop_new(nullptr, FALSE);
    g_main_loop_run(m_loop);
}

void StandaloneApplication::QuitMainLoop()
{
    if (m_quitRequests++ == 0 && m_loop)
        g_main_loop_quit(m_loop);
}

void StandaloneApplication::OpenOnFirstExpose(const char* url)
{
    m_pendingUrl = url ? url : "";
    if (!m_openSource)
        m_openSource = g_idle_add(OpenPending, this);
}

gboolean StandaloneApplication::OpenPending(gpointer data)
{
    StandaloneApplication* application = static_cast<StandaloneApplication*>(data);
    application->m_openSource = 0;
    if (application->m_player)
        application->m_player->OpenMovie(application->m_pendingUrl.c_str());
    return FALSE;
}

void StandaloneApplication::DeletePlayerLater()
{
    if (!m_deleteSource)
        m_deleteSource = g_idle_add(DeletePending, this);
}

gboolean StandaloneApplication::DeletePending(gpointer data)
{
    StandaloneApplication* application = static_cast<StandaloneApplication*>(data);
    application->m_deleteSource = 0;
    application->DeletePlayer();
    return FALSE;
}

void StandaloneApplication::ShowAbout() {}
