#include "shell/linux/window/StandaloneMenus.h"

#include "shell/linux/ui/UiTexts.h"

void MenuLabelText(const char* text, char* out, size_t size)
{
    size_t n = 0;
    for (const char* c = text; *c && n + 2 < size; c++) {
        if (*c == '_')
            out[n++] = '_'; // a literal underscore is doubled
        out[n++] = *c == '&' ? '_' : *c;
    }
    if (size)
        out[n < size ? n : size - 1] = 0;
}

MenuBar::MenuBar(GtkAccelGroup* accelerators, CommandHandler onCommand, ShowHandler onShow, void* data)
    : m_accelerators(accelerators), m_onCommand(onCommand), m_onShow(onShow), m_data(data), m_bar(gtk_menu_bar_new())
{
    g_object_ref_sink(m_bar);
}

MenuBar::~MenuBar()
{
    for (GtkWidget* widget : m_connected)
        g_signal_handlers_disconnect_matched(widget, G_SIGNAL_MATCH_DATA, 0, 0, nullptr, nullptr, this);
    for (GtkWidget* widget : m_connected)
        g_object_unref(widget);
    g_object_unref(m_bar);
}

void MenuBar::AddMenu(int titleId, const MenuRow* rows)
{
    char label[128];
    MenuLabelText(GetUiText(titleId), label, sizeof label);
    GtkWidget* head = gtk_menu_item_new_with_mnemonic(label);
    GtkWidget* menu = AddRows(gtk_menu_new(), rows);
    gtk_menu_item_set_submenu(GTK_MENU_ITEM(head), menu);
    gtk_menu_shell_append(GTK_MENU_SHELL(m_bar), head);
}

GtkWidget* MenuBar::AddRows(GtkWidget* menu, const MenuRow* rows)
{
    gtk_menu_set_accel_group(GTK_MENU(menu), m_accelerators);
    g_signal_connect(menu, "show", G_CALLBACK(OnShow), this);
    m_connected.push_back(GTK_WIDGET(g_object_ref(menu)));
    for (const MenuRow* row = rows; row->messageId != kUiTableEnd; row++) {
        GtkWidget* item;
        if (row->kind == kMenuSeparator) {
            gtk_menu_shell_append(GTK_MENU_SHELL(menu), gtk_separator_menu_item_new());
            continue;
        }
        const char* text = GetUiText(row->messageId);
        if (row->kind == kMenuCheck)
            item = gtk_check_menu_item_new_with_label(text);
        else
            item = gtk_menu_item_new_with_label(text);
        if (row->kind == kMenuSubmenu && row->submenu) {
            gtk_menu_item_set_submenu(GTK_MENU_ITEM(item), AddRows(gtk_menu_new(), row->submenu));
        } else {
            g_signal_connect(item, "activate", G_CALLBACK(OnActivate), this);
            m_connected.push_back(GTK_WIDGET(g_object_ref(item)));
            g_object_set_data(G_OBJECT(item), "vireo-command", GINT_TO_POINTER(row->messageId));
        }
        if (row->key)
            gtk_widget_add_accelerator(item, "activate", m_accelerators, static_cast<guint>(row->key),
                                       GDK_CONTROL_MASK, GTK_ACCEL_VISIBLE);
        gtk_menu_shell_append(GTK_MENU_SHELL(menu), item);
        m_items.push_back({row->messageId, item});
    }
    return menu;
}

GtkWidget* MenuBar::Item(int command) const
{
    for (const Entry& e : m_items) {
        if (e.command == command)
            return e.item;
    }
    return nullptr;
}

void MenuBar::SetEnabled(int command, bool enabled)
{
    if (GtkWidget* item = Item(command))
        gtk_widget_set_sensitive(item, enabled);
}

void MenuBar::SetChecked(int command, bool checked)
{
    GtkWidget* item = Item(command);
    if (!item || !GTK_IS_CHECK_MENU_ITEM(item))
        return;
    m_settingMarks = true;
    gtk_check_menu_item_set_active(GTK_CHECK_MENU_ITEM(item), checked);
    m_settingMarks = false;
}

bool MenuBar::IsChecked(int command) const
{
    GtkWidget* item = Item(command);
    return item && GTK_IS_CHECK_MENU_ITEM(item) && gtk_check_menu_item_get_active(GTK_CHECK_MENU_ITEM(item));
}

void MenuBar::OnActivate(GtkMenuItem* item, gpointer data)
{
    MenuBar* bar = static_cast<MenuBar*>(data);
    if (bar->m_settingMarks)
        return;
    const int command = GPOINTER_TO_INT(g_object_get_data(G_OBJECT(item), "vireo-command"));
    bar->m_onCommand(command, bar->m_data);
}

void MenuBar::OnShow(GtkWidget*, gpointer data)
{
    MenuBar* bar = static_cast<MenuBar*>(data);
    if (bar->m_onShow)
        bar->m_onShow(bar->m_data);
}
