#pragma once

// The menu bar of a standalone window, built from fixed tables: items with
// their Control-key accelerators, check items and one level of submenus.
// Labels are UTF-8 UI texts by message number; each item's command is its
// message number.

#include <gtk/gtk.h>

#include <vector>

enum MenuRowKind { kMenuItem = 1, kMenuCheck = 2, kMenuSubmenu = 3, kMenuSeparator = 4 };

struct MenuRow {
    int messageId;  // label, and the command the handler hears
    int key;        // accelerator with Control; 0 = none
    int kind;       // MenuRowKind
    const MenuRow* submenu; // rows of a submenu head
};

class MenuBar {
public:
    using CommandHandler = void (*)(int command, void* data);
    using ShowHandler = void (*)(void* data);

    MenuBar(GtkAccelGroup* accelerators, CommandHandler onCommand, ShowHandler onShow, void* data);
    // Disconnects every handler that holds this object.
    ~MenuBar();
    MenuBar(const MenuBar&) = delete;
    MenuBar& operator=(const MenuBar&) = delete;

    GtkWidget* Widget() const { return m_bar; }
    // Adds a menu titled titleId with rows up to the one numbered 195.
    void AddMenu(int titleId, const MenuRow* rows);

    // Null when no item has that command.
    GtkWidget* Item(int command) const;
    void SetEnabled(int command, bool enabled);
    // Sets a check item's mark without running its command.
    void SetChecked(int command, bool checked);
    bool IsChecked(int command) const;

private:
    GtkWidget* AddRows(GtkWidget* menu, const MenuRow* rows);
    static void OnActivate(GtkMenuItem* item, gpointer data);
    static void OnShow(GtkWidget* menu, gpointer data);

    GtkAccelGroup* m_accelerators;
    CommandHandler m_onCommand;
    ShowHandler m_onShow;
    void* m_data;
    GtkWidget* m_bar;
    struct Entry {
        int command;
        GtkWidget* item;
    };
    std::vector<Entry> m_items;
    std::vector<GtkWidget*> m_connected;
    bool m_settingMarks = false;
};

// A menu title with its "&" mnemonic in GTK's form ("_").
void MenuLabelText(const char* text, char* out, size_t size);
