#include "toolkit/gtk/message_box_private.h"

#include <utility>

#include "platform/text/str_encode.h"
#include "platform/text/str_lib.h"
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

// The question box, modal, transient for the window that holds `parent` and destroyed
// with it.
GtkWidget* NewQuestionBox(GtkWidget* parent, const wchar_t* text, const wchar_t* caption)
{
    GtkWindow* window = nullptr;
    for (GtkWidget* widget = parent; widget; widget = gtk_widget_get_parent(widget)) {
        if (GTK_IS_WINDOW(widget)) {
            window = GTK_WINDOW(widget);
            break;
        }
    }
    gchar* question = ToDisplayText(text);
    GtkWidget* box = gtk_message_dialog_new(window, GtkDialogFlags(GTK_DIALOG_MODAL | GTK_DIALOG_DESTROY_WITH_PARENT),
                                            GTK_MESSAGE_QUESTION, GTK_BUTTONS_YES_NO, "%s", question);
    g_free(question);
    if (caption) {
        gchar* title = ToDisplayText(caption);
        gtk_window_set_title(GTK_WINDOW(box), title);
        g_free(title);
    }
    return box;
}

// A question shown by AskYesNo, alive as long as its box. Whichever goes first, the box or
// the widget it was asked over, the other side forgets it, once.
struct PendingQuestion {
    std::function<void(bool)> answer;  // emptied once answered
    GtkWidget* box;
    GtkWidget* parent;         // null once it is gone
    gulong parentGoes = 0;     // the parent's "destroy" handler
};

// The parent's "destroy" comes before its weak references are told and before it is
// freed: whatever the answer holds goes now, while the parent is still whole (something
// it holds may watch the parent too; dropped among the weak references' notices, it would
// be freed before its own notice came).
void OnParentDestroyed(GtkWidget*, gpointer data)
{
    KM_ASSERT_GUI_THREAD();
    auto* question = static_cast<PendingQuestion*>(data);
    g_signal_handler_disconnect(question->parent, question->parentGoes);
    question->parent = nullptr;
    std::function<void(bool)> dropped = std::move(question->answer);
    question->answer = nullptr;  // a question about a widget that went is not answered
    gtk_widget_destroy(question->box);
}

void OnBoxDestroyed(GtkWidget*, gpointer data)
{
    KM_ASSERT_GUI_THREAD();
    auto* question = static_cast<PendingQuestion*>(data);
    if (question->parent)
        g_signal_handler_disconnect(question->parent, question->parentGoes);
    delete question;
}

// A widget's top left corner on the screen.
void ScreenOrigin(GtkWidget* widget, int& x, int& y)
{
    x = y = 0;
    if (!widget->window)
        return;
    gdk_window_get_origin(widget->window, &x, &y);
    if (!gtk_widget_get_has_window(widget)) {
        x += widget->allocation.x;
        y += widget->allocation.y;
    }
}

// Once the box shows, the log tells where it and its Yes button are in the coordinates of
// the widget it was asked over ("the question box: at (x, y) W x H; yes (x, y) w x h"): GTK
// places the box without a window manager's help, and tests click the button there.
gboolean OnBoxMapped(GtkWidget* box, GdkEvent*, gpointer data)
{
    KM_ASSERT_GUI_THREAD();
    auto* question = static_cast<PendingQuestion*>(data);
    GtkWidget* yes = gtk_dialog_get_widget_for_response(GTK_DIALOG(box), GTK_RESPONSE_YES);
    int baseX = 0, baseY = 0, boxX = 0, boxY = 0, yesX = 0, yesY = 0;
    if (question->parent)
        ScreenOrigin(question->parent, baseX, baseY);
    ScreenOrigin(box, boxX, boxY);
    if (yes)
        ScreenOrigin(yes, yesX, yesY);
    TK_LOG_STATIC("the question box: at (%d, %d) %d x %d; yes (%d, %d) %d x %d\n", boxX - baseX, boxY - baseY,
                  box->allocation.width, box->allocation.height, yesX - baseX, yesY - baseY,
                  yes ? yes->allocation.width : 0, yes ? yes->allocation.height : 0);
    return FALSE;
}

void OnResponse(GtkDialog*, gint response, gpointer data)
{
    KM_ASSERT_GUI_THREAD();
    auto* question = static_cast<PendingQuestion*>(data);
    // The box goes first (and the question with it): the answer may ask again, or end
    // whatever asked.
    std::function<void(bool)> answer = std::move(question->answer);
    question->answer = nullptr;
    gtk_widget_destroy(question->box);
    if (!answer)
        return;
    try {
        answer(response == GTK_RESPONSE_YES);
    } catch (...) {
        // An exception cannot cross GTK's C frames.
        TK_LOG_STATIC("the answer's handler threw an exception\n");
    }
}

}  // namespace

bool YesNoMessageBoxPrivate(GtkWidget* parent, const wchar_t* text, const wchar_t* caption)
{
    KM_ASSERT_GUI_THREAD();
    TK_TRACE_STATIC();
    GtkWidget* box = NewQuestionBox(parent, text, caption);
    const gint response = gtk_dialog_run(GTK_DIALOG(box));
    gtk_widget_destroy(box);
    return response == GTK_RESPONSE_YES;
}

void AskYesNoPrivate(GtkWidget* parent, const wchar_t* text, const wchar_t* caption,
                     std::function<void(bool yes)> answer)
{
    KM_ASSERT_GUI_THREAD();
    TK_TRACE_STATIC();
    auto* question = new PendingQuestion{std::move(answer), NewQuestionBox(parent, text, caption), parent};
    if (question->parent)
        question->parentGoes = g_signal_connect(question->parent, "destroy", G_CALLBACK(OnParentDestroyed), question);
    g_signal_connect(question->box, "response", G_CALLBACK(OnResponse), question);
    g_signal_connect(question->box, "destroy", G_CALLBACK(OnBoxDestroyed), question);
    g_signal_connect_after(question->box, "map-event", G_CALLBACK(OnBoxMapped), question);
    gtk_widget_show(question->box);
}

}  // namespace Toolkit
