#include "toolkit/gtk/message_box_private.h"

#include "platform/text/str_lib.h"
#include "platform/text/str_encode.h"
#include "toolkit/gui_thread.h"
#include "toolkit/log.h"

namespace Toolkit {

namespace {

// Wide text as valid UTF-8 for GTK (a value that is no character becomes U+FFFD); free
// with g_free.
gchar* ToDisplayText(const wchar_t* text)
{
    char* encoded = StrEncodeUTF8(text ? text : L"");
    gchar* valid = g_utf8_make_valid(encoded ? encoded : "", -1);
    StrFree(encoded);
    return valid;
}

}  // namespace

bool YesNoMessageBoxPrivate(GtkWidget* parent, const wchar_t* text, const wchar_t* caption)
{
    KM_ASSERT_GUI_THREAD();
    TK_TRACE_STATIC();
    GtkWindow* window = nullptr;
    for (GtkWidget* widget = parent; widget; widget = gtk_widget_get_parent(widget)) {
        if (GTK_IS_WINDOW(widget)) {
            window = GTK_WINDOW(widget);
            break;
        }
    }
    gchar* question = ToDisplayText(text);
    GtkWidget* dialog = gtk_message_dialog_new(window, GTK_DIALOG_DESTROY_WITH_PARENT, GTK_MESSAGE_QUESTION,
                                               GTK_BUTTONS_YES_NO, "%s", question);
    g_free(question);
    if (caption) {
        gchar* title = ToDisplayText(caption);
        gtk_window_set_title(GTK_WINDOW(dialog), title);
        g_free(title);
    }
    const gint response = gtk_dialog_run(GTK_DIALOG(dialog));
    gtk_widget_destroy(dialog);
    return response == GTK_RESPONSE_YES;
}

}  // namespace Toolkit
