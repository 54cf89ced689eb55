// One 25 ms tick of a sliding popup as the toolbar's are: 526 x 90, a nine-part background
// and 28 images (20 at alpha 255, 8 at 200). A tick is the timer's messages, the redraw of
// the whole content into the back buffer, the back buffer made anew at the slid height,
// the window moved and resized, and the expose that copies it to the screen, up to the
// X server's answer. Beside it, from the same run: one gdk_draw_pixbuf of the window's
// size to the screen (`pixbuf_draw_ms`), and the tick as a share of its 25 ms
// (`tick_share`, target below 0.12: 3 ms). It starts an X server of its own.
#include <benchmark/benchmark.h>
#include <gtk/gtk.h>

#include <chrono>
#include <memory>
#include <string>

#include "support/xvfb_server.h"
#include "toolkit/windows/main_window.h"
#include "widgets/gtk/v2or_layout_element_private.h"
#include "widgets/gtk/v2or_layout_popup_window_private.h"
#include "widgets/v2or_image.h"
#include "widgets/v2or_instance_global_data.h"
#include "widgets/v2or_layout_popup_window.h"

namespace {

constexpr int kWidth = 526;
constexpr int kHeight = 90;
constexpr int kImages = 28;
constexpr int kTranslucentImages = 8;
// The toolbar's icons, and the nine parts of a panel for the background.
constexpr unsigned kFirstIcon = 10341, kIcons = 17;
constexpr unsigned kPanel[9] = {10515, 10516, 10517, 10518, 10519, 10520, 10521, 10522, 10523};

// One image at its own size and alpha.
class ImageCell : public V2ORLayoutElement {
public:
    ImageCell(V2ORInstanceGlobalData* data, unsigned id, unsigned char alpha)
        : V2ORLayoutElement(data, Leaf, kWidth / kImages, kHeight, 0, 0, 0, 0, 0, nullptr,
                            new V2ORLayoutElementPrivate()),
          m_image(data, id, false, 0, 0),
          m_alpha(alpha)
    {
    }
    void DrawSelfBackground(V2ORDevice* device, V2OR::Rect rect) override
    {
        m_image.AlphaBlend(device, rect.left, rect.top + 20, m_alpha);
    }
    void DrawSelfForeground(V2ORDevice*, V2OR::Rect) override {}

private:
    V2ORImage m_image;
    unsigned char m_alpha;
};

// The popup's half with its ticks left to the benchmark: its constant timer never starts.
class ManualTicksHalf : public V2ORLayoutPopupWindowPrivate {
public:
    void StartConstantTimer(int) override {}
};

class SlidingPopup {
public:
    SlidingPopup()
    {
        if (m_xvfb.display().empty()) {
            m_error = "Xvfb did not start";
            return;
        }
        int argc = 0;
        if (!gtk_init_check(&argc, nullptr)) {
            m_error = "cannot open the display";
            return;
        }
        Toolkit::MainWindow::init();
        m_host = gtk_window_new(GTK_WINDOW_TOPLEVEL);
        GtkWidget* fixed = gtk_fixed_new();
        gtk_widget_set_has_window(fixed, TRUE);
        gtk_widget_set_size_request(fixed, 800, 300);
        gtk_container_add(GTK_CONTAINER(m_host), fixed);
        gtk_widget_show_all(m_host);
        m_data = std::make_unique<V2ORInstanceGlobalData>();
        m_data->SetHwndParent(fixed);
        const V2ORLayoutWindow::PlacementProperties placement({0, kWidth, kHeight, 0, 0, 0, 0, 20, 20});
        m_popup = new V2ORLayoutPopupWindow(m_data.get(), placement, V2ORLayoutElement::LeftToRight, 0, 0, 0, 0, 0, 1,
                                            nullptr, true, false, new ManualTicksHalf);
        m_popup->SetBackgroundImage(new V2ORImage(m_data.get(), kPanel[0], kPanel[1], kPanel[2], kPanel[3], kPanel[4],
                                                  kPanel[5], kPanel[6], kPanel[7], kPanel[8], kWidth, kHeight, false));
        for (int i = 0; i < kImages; ++i)
            m_popup->AddElement(new ImageCell(m_data.get(), kFirstIcon + static_cast<unsigned>(i) % kIcons,
                                              i < kImages - kTranslucentImages ? 255 : 200));
        m_popup->m_eAnimation = V2ORLayoutPopupWindow::Slide;
        m_popup->m_nTimeoutMs = 0;  // no time-out
        m_popup->Open(false);
        tick();
        settle();
        GtkWidget* top = half()->getTopWindow();
        if (!top || !top->window || !gdk_window_is_viewable(top->window))
            m_error = "the popup did not show";
    }
    ~SlidingPopup()
    {
        m_data.reset();
        if (m_host)
            gtk_widget_destroy(m_host);
    }

    bool ok() const { return m_error.empty(); }
    const std::string& error() const { return m_error; }
    V2ORLayoutPopupWindowPrivate* half() const
    {
        return static_cast<V2ORLayoutPopupWindowPrivate*>(m_popup->getWindowImpl());
    }
    // One tick of a slide that goes on between fully shown and half hidden.
    void tick()
    {
        if (m_popup->m_nAnimTicks == 0)
            m_popup->StartSlideUpAnimation(m_popup->m_dSlidePos < 0.25 ? 0.5 : 0.0, 20);
        m_popup->PrivTimerEvent();
        half()->processMessageQueue();
        settle();
    }
    // Everything GTK has to do (the resize, the expose), and the X server's answer.
    static void settle()
    {
        while (gtk_events_pending())
            gtk_main_iteration_do(FALSE);
        gdk_window_process_all_updates();
        gdk_display_sync(gdk_display_get_default());
    }
    // Seconds of one draw of a pixbuf of the window's size to its window, with the X
    // server's answer, over about 100 ms.
    double pixbufDrawSeconds()
    {
        GdkPixbuf* pixbuf = gdk_pixbuf_new(GDK_COLORSPACE_RGB, FALSE, 8, kWidth, kHeight);
        gdk_pixbuf_fill(pixbuf, 0x4080C0FF);
        GdkWindow* window = half()->getTopWindow()->window;
        GdkGC* gc = gdk_gc_new(window);
        const auto start = std::chrono::steady_clock::now();
        int draws = 0;
        std::chrono::duration<double> elapsed{};
        do {
            gdk_draw_pixbuf(window, gc, pixbuf, 0, 0, 0, 0, kWidth, kHeight, GDK_RGB_DITHER_NONE, 0, 0);
            gdk_display_sync(gdk_display_get_default());
            ++draws;
            elapsed = std::chrono::steady_clock::now() - start;
        } while (elapsed.count() < 0.1);
        g_object_unref(gc);
        g_object_unref(pixbuf);
        return elapsed.count() / draws;
    }

private:
    km_test::XvfbServer m_xvfb;
    std::string m_error;
    GtkWidget* m_host = nullptr;
    std::unique_ptr<V2ORInstanceGlobalData> m_data;  // owns the popup
    V2ORLayoutPopupWindow* m_popup = nullptr;
};

SlidingPopup& Popup()
{
    static SlidingPopup popup;
    return popup;
}

void BM_SlidingPopupTick(benchmark::State& state)
{
    SlidingPopup& popup = Popup();
    if (!popup.ok()) {
        state.SkipWithError(popup.error().c_str());
        return;
    }
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state)
        popup.tick();
    const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - start;
    const double tick = elapsed.count() / static_cast<double>(state.iterations());
    state.counters["tick_share"] = tick / 0.025;
    state.counters["pixbuf_draw_ms"] = popup.pixbufDrawSeconds() * 1000;
}
BENCHMARK(BM_SlidingPopupTick)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
