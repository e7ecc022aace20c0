#include "shell/linux/app/StandaloneApplication.h"

#include "shell/linux/app/LinuxStandalonePlayer.h"
#include "shell/linux/app/StandaloneMain.h"
#include "shell/linux/app/StandaloneWindow.h"
#include "shell/linux/ui/UiTexts.h"
#include "platform/PlatformFileManager.h"
#include "platform/PlatformFilePath.h"

#include <cstring>
#include <unistd.h>

namespace {
StandaloneApplication* s_instance = nullptr;
bool s_hasDisplay = false;
}

void StandaloneApplication::SetHasDisplay(bool hasDisplay) { s_hasDisplay = hasDisplay; }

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
    if (s_hasDisplay && m_player)
        m_window = new StandaloneWindow(this, m_player);
}

StandaloneApplication::~StandaloneApplication()
{
    if (m_openSource)
        g_source_remove(m_openSource);
    if (m_deleteSource)
        g_source_remove(m_deleteSource);
    for (GtkWidget* about : m_aboutWindows) {
        g_signal_handlers_disconnect_matched(about, G_SIGNAL_MATCH_DATA, 0, 0, nullptr, nullptr, this);
        gtk_widget_destroy(about);
    }
    // The window's handlers go before the player they reach.
    StandaloneWindow* window = m_window;
    m_window = nullptr;
    delete window;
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
    if (m_window) {
        m_window->OpenOnFirstExpose(url);
        return;
    }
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

void StandaloneApplication::SetUpWindows()
{
    if (m_window)
        m_window->SetUp();
}

void StandaloneApplication::OpenURL(const char* text)
{
    if (!m_player || !text)
        return;
    if (strstr(text, "http://") || strstr(text, "https://") || strstr(text, "file://")) {
        m_player->OpenMovie(text);
        return;
    }
    PlatformFileManager files;
    if (!*text || !files.Exists(PlatformFilePath(text)))
        return;
    char cwd[4096];
    const std::string url = MovieArgumentToUrl(text, getcwd(cwd, sizeof cwd) ? cwd : ".");
    m_player->OpenMovie(url.c_str());
}

void StandaloneApplication::OnWindowDestroyed(StandaloneWindow* window)
{
    if (window != m_window)
        return;
    m_window = nullptr;
    delete window;
    QuitMainLoop();
}

void StandaloneApplication::ShowAbout()
{
    if (!s_hasDisplay)
        return;
    GtkWidget* about = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_container_set_border_width(GTK_CONTAINER(about), 10);
    gtk_window_set_title(GTK_WINDOW(about), kPlayerTitle);
    if (m_window)
        gtk_window_set_transient_for(GTK_WINDOW(about), GTK_WINDOW(m_window->Window()));
    gtk_window_set_default_size(GTK_WINDOW(about), 450, 200);
    GtkWidget* box = gtk_vbox_new(FALSE, 10);
    gtk_container_add(GTK_CONTAINER(about), box);
    std::string text = std::string(kPlayerTitle) + " (" + kStandaloneVersion + ")\n";
    GtkWidget* label = gtk_label_new(text.c_str());
    gtk_misc_set_alignment(GTK_MISC(label), 0.0f, 0.0f);
    gtk_label_set_justify(GTK_LABEL(label), GTK_JUSTIFY_LEFT);
    gtk_label_set_line_wrap(GTK_LABEL(label), TRUE);
    gtk_box_pack_start(GTK_BOX(box), label, TRUE, TRUE, 0);
    GtkWidget* row = gtk_hbox_new(FALSE, 0);
    GtkWidget* ok = gtk_button_new_with_label(GetUiText(kUiOk));
    gtk_box_pack_end(GTK_BOX(row), ok, FALSE, FALSE, 0);
    gtk_box_pack_start(GTK_BOX(box), row, FALSE, FALSE, 0);
    g_signal_connect(ok, "clicked", G_CALLBACK(OnAboutOk), this);
    g_signal_connect(about, "destroy", G_CALLBACK(OnAboutDestroyed), this);
    m_lastAbout = about;
    m_aboutBoxes++;
    m_aboutWindows.push_back(about);
    gtk_widget_show_all(about);
}

void StandaloneApplication::OnAboutOk(GtkWidget*, gpointer data)
{
    StandaloneApplication* application = static_cast<StandaloneApplication*>(data);
    if (application->m_lastAbout)
        gtk_widget_destroy(application->m_lastAbout);
}

void StandaloneApplication::OnAboutDestroyed(GtkWidget* widget, gpointer data)
{
    StandaloneApplication* application = static_cast<StandaloneApplication*>(data);
    if (application->m_lastAbout == widget)
        application->m_lastAbout = nullptr;
    application->m_aboutBoxes--;
    std::vector<GtkWidget*>& list = application->m_aboutWindows;
    for (size_t i = 0; i < list.size(); i++) {
        if (list[i] == widget) {
            list.erase(list.begin() + static_cast<long>(i));
            break;
        }
    }
}
