// The yes/no scene: the widgets' question over the host window, asked once the host is
// shown. Lines: "ASKED" as soon as YesNoMessageBox returned, then "ELEMENT 1 x y w h"
// (Yes) and "ELEMENT 2 x y w h" (No) in screen coordinates once the box is on the
// screen, and "ANSWER yes|no depth N" when the answer arrives (N the main loop's depth).
// Commands: "ask" asks again; "drop" deletes the asker, whose answers are then dropped
// (it prints "DROPPED").
#include <gtk/gtk.h>

#include <memory>

#include "scenes.h"
#include "uidemo_host.h"
#include "widgets/yes_no_message_box.h"

namespace uidemo {

namespace {

constexpr unsigned kYesElement = 1;
constexpr unsigned kNoElement = 2;

// What asks: answers for it arrive only while it lives.
struct Asker {
    std::shared_ptr<const void> alive = std::make_shared<int>(0);
};

class YesNoScene {
public:
    explicit YesNoScene(UiDemoHost& host) : m_host(host) {}
    ~YesNoScene()
    {
        if (m_poll)
            g_source_remove(m_poll);
    }
    YesNoScene(const YesNoScene&) = delete;
    YesNoScene& operator=(const YesNoScene&) = delete;

    void ask()
    {
        if (!m_asker)
            m_asker = std::make_unique<Asker>();
        YesNoMessageBox(m_host.container(), L"End remote control?", L"uidemo question", m_asker->alive,
                        [this](bool yes) { m_host.say("ANSWER %s depth %d", yes ? "yes" : "no", g_main_depth()); });
        m_host.say("ASKED");
        if (!m_poll)
            m_poll = g_timeout_add(20, reportButtons, this);
    }
    void drop()
    {
        m_asker.reset();
        m_host.say("DROPPED");
    }

private:
    // Prints the buttons of the box once it is on the screen.
    static gboolean reportButtons(gpointer data)
    {
        auto* scene = static_cast<YesNoScene*>(data);
        GtkWidget* box = nullptr;
        GList* toplevels = gtk_window_list_toplevels();
        for (GList* item = toplevels; item && !box; item = item->next)
            if (GTK_IS_MESSAGE_DIALOG(item->data) && gtk_widget_get_visible(GTK_WIDGET(item->data)))
                box = GTK_WIDGET(item->data);
        g_list_free(toplevels);
        GtkWidget* yes = box ? gtk_dialog_get_widget_for_response(GTK_DIALOG(box), GTK_RESPONSE_YES) : nullptr;
        GtkWidget* no = box ? gtk_dialog_get_widget_for_response(GTK_DIALOG(box), GTK_RESPONSE_NO) : nullptr;
        if (!yes || !no || !yes->window || !gdk_window_is_viewable(yes->window))
            return TRUE;
        for (const auto& [id, button] : {std::pair{kYesElement, yes}, std::pair{kNoElement, no}}) {
            int x = 0, y = 0;
            gdk_window_get_origin(button->window, &x, &y);
            scene->m_host.say("ELEMENT %u %d %d %d %d", id, x + button->allocation.x, y + button->allocation.y,
                              button->allocation.width, button->allocation.height);
        }
        scene->m_poll = 0;
        return FALSE;
    }

    UiDemoHost& m_host;
    std::unique_ptr<Asker> m_asker;
    guint m_poll = 0;
};

}  // namespace

bool BuildYesNoScene(UiDemoHost& host)
{
    YesNoScene* scene = host.keep(std::make_unique<YesNoScene>(host));
    host.addCommand("ask", [scene](const std::vector<std::string>&) { scene->ask(); });
    host.addCommand("drop", [scene](const std::vector<std::string>&) { scene->drop(); });
    host.onReady([scene] { scene->ask(); });
    return true;
}

}  // namespace uidemo
