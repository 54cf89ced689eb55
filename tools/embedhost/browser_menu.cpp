#include "browser_menu.h"

#include <gdk/gdkkeysyms.h>
#include <gtk/gtk.h>

#include "browser_log.h"

namespace tb {

namespace {

GtkWidget* s_menu = nullptr;

gboolean OnMenuKey(GtkWidget*, GdkEventKey* event, gpointer)
{
    const gchar* name = gdk_keyval_name(event->keyval);
    Say("MENU KEY %s", name ? name : "?");
    return FALSE;  // the menu goes on with it
}

void OnMenuGone(GtkMenuShell*, gpointer)
{
    Say("MENU CLOSED");
    GtkWidget* menu = s_menu;
    s_menu = nullptr;
    // Destroyed from the loop: the menu is still inside its own handler.
    g_idle_add(
        [](gpointer data) -> gboolean {
            gtk_widget_destroy(GTK_WIDGET(data));
            return FALSE;
        },
        menu);
}

}  // namespace

void OpenMenu()
{
    if (s_menu)
        return;
    GtkWidget* menu = gtk_menu_new();
    for (const char* label : {"Back", "Reload", "Page Info"})
        gtk_menu_shell_append(GTK_MENU_SHELL(menu), gtk_menu_item_new_with_label(label));
    gtk_widget_show_all(menu);
    g_signal_connect(menu, "key-press-event", G_CALLBACK(OnMenuKey), nullptr);
    gtk_menu_popup(GTK_MENU(menu), nullptr, nullptr, nullptr, nullptr, 0, GDK_CURRENT_TIME);
    // GTK leaves a menu closed whose grab failed.
    if (!gtk_widget_get_visible(menu)) {
        gtk_widget_destroy(menu);
        Say("MENU REFUSED");
        return;
    }
    s_menu = menu;
    g_signal_connect(menu, "deactivate", G_CALLBACK(OnMenuGone), nullptr);
    gdk_display_sync(gdk_display_get_default());
    Say("MENU SHOWN");
}

void CloseMenu()
{
    if (s_menu)
        gtk_menu_shell_deactivate(GTK_MENU_SHELL(s_menu));
}

}  // namespace tb
