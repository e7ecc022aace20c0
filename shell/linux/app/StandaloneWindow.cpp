#include "shell/linux/app/StandaloneWindow.h"

#include "shell/linux/app/CoreSeams.h"
#include "shell/linux/app/LinuxStandalonePlayer.h"
#include "shell/linux/app/StandaloneApplication.h"
#include "shell/linux/ui/UiTexts.h"
#include "shell/linux/window/StandaloneMenus.h"
#include "shell/linux/window/UnixPlatformWindow.h"
#include "core/DisplayList.h"
#include "core/View.h"

#include <gdk/gdkx.h>

namespace {

constexpr int kWindowWidth = 640;
constexpr int kWindowHeight = 520;
constexpr MenuRow kEnd = {kUiTableEnd, 0, 0, nullptr};

constexpr MenuRow kFileRows[] = {
    {kUiOpen, 'o', kMenuItem, nullptr},  {kUiClose, 'w', kMenuItem, nullptr},
    {kUiPrint, 'p', kMenuItem, nullptr}, {kUiCreateProjector, 'k', kMenuItem, nullptr},
    {kUiQuit, 'q', kMenuItem, nullptr},  kEnd,
};
constexpr MenuRow kQualityRows[] = {
    {kUiLowQuality, 0, kMenuCheck, nullptr},
    {kUiMediumQuality, 0, kMenuCheck, nullptr},
    {kUiHighQuality, 0, kMenuCheck, nullptr},
    kEnd,
};
constexpr MenuRow kViewRows[] = {
    {kUiZoom100, '1', kMenuItem, nullptr},  {kUiShowAll, '3', kMenuItem, nullptr},
    {kUiZoomIn, 0, kMenuItem, nullptr},     {kUiZoomOut, 0, kMenuItem, nullptr},
    {kUiFullScreen, 'f', kMenuItem, nullptr}, {kUiQuality, 0, kMenuSubmenu, kQualityRows},
    kEnd,
};
constexpr MenuRow kControlRows[] = {
    {kUiPlay, 'l', kMenuCheck, nullptr},
    {kUiRewind, 'r', kMenuItem, nullptr},
    {kUiLoop, 0, kMenuCheck, nullptr},
    {kUiDebugger, 0, kMenuItem, nullptr},
    kEnd,
};
constexpr MenuRow kBookmarkRows[] = {
    {kUiAddBookmark, 0, kMenuItem, nullptr},
    {-1, 0, kMenuSeparator, nullptr},
    kEnd,
};
constexpr MenuRow kHelpRows[] = {
    {kUiAbout, 0, kMenuItem, nullptr},
    kEnd,
};

} // namespace

StandaloneWindow::StandaloneWindow(StandaloneApplication* application, LinuxStandalonePlayer* player)
    : m_application(application), m_player(player)
{
    DisplayList* list = player->m_displayList;
    if (!list) {
        list = DisplayList::Create(player);
        player->m_displayList = list;
        m_ownsDisplayList = list != nullptr;
    }
    m_view = list ? coreplayer::View::Create(player, list) : nullptr;
    if (m_view) {
        m_view->IncrementRef();
        list->m_view = m_view;
    }
    m_platformWindow = new LinuxStandaloneWindow(player, m_view, this);
    m_platformWindow->Create();
    m_window = m_platformWindow->Window();
    g_object_ref(m_window);
    m_box = m_platformWindow->Box();
    m_drawingArea = m_platformWindow->Layout();
    m_accelerators = gtk_accel_group_new();
    gtk_window_add_accel_group(GTK_WINDOW(m_window), m_accelerators);
    g_signal_connect(m_window, "destroy", G_CALLBACK(OnDestroyed), this);
    if (m_drawingArea) {
        g_signal_connect(m_drawingArea, "focus-in-event", G_CALLBACK(OnDrawingFocus), this);
        g_signal_connect(m_drawingArea, "focus-out-event", G_CALLBACK(OnDrawingFocus), this);
    }
    m_platformWindow->SetKeyTrapQuery(TrapsAllKeys, player);
    gtk_window_set_title(GTK_WINDOW(m_window), kPlayerTitle);
    gtk_window_set_default_size(GTK_WINDOW(m_window), kWindowWidth, kWindowHeight);
    gtk_window_set_position(GTK_WINDOW(m_window), GTK_WIN_POS_CENTER);
    gtk_widget_show_all(m_window);
    gtk_window_present(GTK_WINDOW(m_window));
    AttachToPlayer();
}

void StandaloneWindow::AttachToPlayer()
{
    UnixViewClient* client = m_platformWindow ? m_platformWindow->Client() : nullptr;
    GdkWindow* drawing = client ? client->GetDrawingWindow() : nullptr;
    m_player->m_drawingXWindow = drawing ? static_cast<uint32_t>(GDK_WINDOW_XID(drawing)) : 0;
}

StandaloneWindow::~StandaloneWindow()
{
    g_signal_handlers_disconnect_matched(m_window, G_SIGNAL_MATCH_DATA, 0, 0, nullptr, nullptr, this);
    g_signal_handlers_disconnect_matched(m_drawingArea, G_SIGNAL_MATCH_DATA, 0, 0, nullptr, nullptr, this);
    if (m_urlEntry)
        g_signal_handlers_disconnect_matched(m_urlEntry, G_SIGNAL_MATCH_DATA, 0, 0, nullptr, nullptr, this);
    delete m_menus;
    m_platformWindow->DestroyWidgets();
    m_platformWindow->Release();
    g_object_unref(m_window);
    g_object_unref(m_accelerators);
    m_player->m_drawingXWindow = 0;
    if (m_view) {
        m_view->FreeDisplayContext();
        DisplayList* list = m_view->GetDisplayList();
        if (list) {
            list->m_view = nullptr;
            if (m_ownsDisplayList && m_player->m_displayList == list)
                m_player->m_displayList = nullptr;
        }
        m_view->DecrementRef();
    }
}

void StandaloneWindow::SetUp()
{
    if (m_menus)
        return;
    m_menus = new MenuBar(m_accelerators, OnMenuCommand, OnMenuShow, this);
    m_menus->AddMenu(kUiFileMenu, kFileRows);
    m_menus->AddMenu(kUiViewMenu, kViewRows);
    m_menus->AddMenu(kUiControlMenu, kControlRows);
    m_menus->AddMenu(kUiBookmarksMenu, kBookmarkRows);
    m_menus->AddMenu(kUiHelpMenu, kHelpRows);
    gtk_box_pack_start(GTK_BOX(m_box), m_menus->Widget(), FALSE, FALSE, 0);

    GtkWidget* bar = gtk_hbox_new(FALSE, 4);
    gtk_box_pack_start(GTK_BOX(bar), gtk_label_new(GetUiText(kUiUrlLabel)), FALSE, FALSE, 4);
    m_urlEntry = gtk_entry_new();
    gtk_box_pack_start(GTK_BOX(bar), m_urlEntry, TRUE, TRUE, 0);
    gtk_box_pack_start(GTK_BOX(m_box), bar, FALSE, FALSE, 0);
    gtk_box_reorder_child(GTK_BOX(m_box), bar, 1);
    g_signal_connect(m_urlEntry, "activate", G_CALLBACK(OnUrlEntered), this);
    g_signal_connect(m_urlEntry, "focus-in-event", G_CALLBACK(OnUrlFocusIn), this);
    gtk_widget_show_all(m_box);
    RefreshMenuStates();
}

void StandaloneWindow::OpenMovie(const char* url)
{
    m_currentUrl = url ? url : "";
    if (m_urlEntry)
        gtk_entry_set_text(GTK_ENTRY(m_urlEntry), m_currentUrl.c_str());
    m_application->OpenURL(m_currentUrl.c_str());
    AttachToPlayer();
    gtk_widget_queue_draw(m_drawingArea);
    RefreshMenuStates();
}

void StandaloneWindow::OpenOnFirstExpose(const char* url)
{
    if (!url)
        return;
    m_currentUrl = url;
    if (m_exposeHandler)
        return;
    m_exposeHandler = g_signal_connect(m_drawingArea, "expose-event", G_CALLBACK(OnFirstExpose), this);
    // Already shown: an expose is asked for, so the open still follows.
    gtk_widget_queue_draw(m_drawingArea);
}

gboolean StandaloneWindow::OnFirstExpose(GtkWidget* widget, GdkEventExpose*, gpointer data)
{
    StandaloneWindow* window = static_cast<StandaloneWindow*>(data);
    g_signal_handler_disconnect(widget, window->m_exposeHandler);
    window->m_exposeHandler = 0;
    const std::string url = window->m_currentUrl;
    window->OpenMovie(url.c_str());
    return FALSE;
}

void StandaloneWindow::OnUrlEntered(GtkEntry* entry, gpointer data)
{
    const std::string text = gtk_entry_get_text(entry);
    static_cast<StandaloneWindow*>(data)->OpenMovie(text.c_str());
}

gboolean StandaloneWindow::OnUrlFocusIn(GtkWidget*, GdkEventFocus*, gpointer data)
{
    static_cast<StandaloneWindow*>(data)->m_player->m_hasKeyboardFocus = false;
    return FALSE;
}

void StandaloneWindow::OnDestroyed(GtkWidget*, gpointer data)
{
    StandaloneWindow* window = static_cast<StandaloneWindow*>(data);
    window->m_application->OnWindowDestroyed(window);
}

gboolean StandaloneWindow::OnDrawingFocus(GtkWidget*, GdkEventFocus* event, gpointer data)
{
    static_cast<StandaloneWindow*>(data)->m_player->m_hasKeyboardFocus = event && event->in;
    return FALSE;
}

bool StandaloneWindow::TrapsAllKeys(void* data) { return static_cast<LinuxStandalonePlayer*>(data)->m_trapAllKeys; }

void StandaloneWindow::OnMenuCommand(int command, void* data)
{
    auto* window = static_cast<StandaloneWindow*>(data);
    // A menu choice is the user's own input, as a key or a click is; Full
    // Screen switches through the view, which the window's key handling
    // already guards.
    LinuxStandalonePlayer* player = window->m_player;
    const bool input = command != kUiFullScreen && command != kUiDebugger;
    if (input)
        player->m_inInputEvent = true;
    window->OnCommand(command);
    if (input)
        player->m_inInputEvent = false;
}

void StandaloneWindow::OnMenuShow(void* data) { static_cast<StandaloneWindow*>(data)->RefreshMenuStates(); }

void StandaloneWindow::OnCommand(int command)
{
    LinuxStandalonePlayer* player = m_player;
    switch (command) {
    case kUiClose:
        player->ClearMovie();
        m_currentUrl.clear();
        if (m_urlEntry)
            gtk_entry_set_text(GTK_ENTRY(m_urlEntry), "");
        break;
    case kUiQuit: m_application->QuitMainLoop(); break;
    case kUiZoom100:
    case kUiShowAll:
    case kUiZoomIn:
    case kUiZoomOut: CoreSeams::Zoom(player, command); break;
    case kUiFullScreen:
        // Through the stage view: the platform window switches, the view
        // rescales and the content is told.
        player->SetFullScreen(!player->IsFullScreen());
        break;
    case kUiLowQuality: player->m_quality = 0; break;
    case kUiMediumQuality: player->m_quality = 1; break;
    case kUiHighQuality: player->m_quality = 2; break;
    case kUiPlay: player->m_moviePlaying = !player->m_moviePlaying; break;
    case kUiRewind: CoreSeams::GotoFrame(player, 0); break;
    case kUiLoop: player->m_movieLoops = !player->m_movieLoops; break;
    case kUiAbout: m_application->ShowAbout(); break;
    default: break; // Debugger does nothing; Open, Print, projectors and bookmarks are not there yet
    }
    if (m_menus)
        RefreshMenuStates();
}

void StandaloneWindow::RefreshMenuStates()
{
    if (!m_menus)
        return;
    LinuxStandalonePlayer* player = m_player;
    const bool loaded = player->MovieLoaded();
    const bool frames = loaded; // the frame count comes with the loader
    m_menus->SetEnabled(kUiOpen, false);
    m_menus->SetEnabled(kUiPrint, false);
    m_menus->SetEnabled(kUiCreateProjector, false);
    m_menus->SetEnabled(kUiAddBookmark, false);
    m_menus->SetEnabled(kUiClose, loaded);
    m_menus->SetEnabled(kUiPlay, frames);
    m_menus->SetEnabled(kUiRewind, frames);
    m_menus->SetEnabled(kUiLoop, frames);
    m_menus->SetChecked(kUiPlay, player->m_moviePlaying);
    m_menus->SetChecked(kUiLoop, player->m_movieLoops);
    m_menus->SetEnabled(kUiZoom100, loaded);
    m_menus->SetEnabled(kUiShowAll, loaded);
    m_menus->SetEnabled(kUiZoomIn, loaded);
    m_menus->SetEnabled(kUiZoomOut, loaded && CoreSeams::IsZoomed(player));
    m_menus->SetChecked(kUiLowQuality, player->m_quality == 0);
    m_menus->SetChecked(kUiMediumQuality, player->m_quality == 1);
    m_menus->SetChecked(kUiHighQuality, player->m_quality == 2);
}
