// The connecting dialog in a shown container of the suite's X server, with the context
// and the owner it reports to, for the dialog's tests; and read-backs of what its window
// drew.
#pragma once

#include <gdk-pixbuf/gdk-pixbuf.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>

#include "dialogs/v2or_connecting_flow.h"
#include "fixed_host.h"
#include "recording_flow_output.h"
#include "support/call_record.h"
#include "transport/kmc_context.h"

namespace dialogs_test {

// A connection context with the English texts that records the dialog's StartConnect and
// CancelConnect into the record given (the owner's, so that the order shows).
class RecordingContext : public CKMContext {
public:
    explicit RecordingContext(km_test::CallRecord& record) : m_record(record) { LoadMsgs(); }
    void StartConnect() override { m_record.Add("StartConnect"); }
    void CancelConnect() override { m_record.Add("CancelConnect"); }

private:
    km_test::CallRecord& m_record;
};

// An RGB read-back of a drawable, colours as 0xRRGGBB.
class Pixels {
public:
    explicit Pixels(GdkDrawable* drawable);
    ~Pixels();
    Pixels(const Pixels&) = delete;
    Pixels& operator=(const Pixels&) = delete;

    bool valid() const { return m_pixbuf; }
    int width() const { return m_pixbuf ? gdk_pixbuf_get_width(m_pixbuf) : 0; }
    int height() const { return m_pixbuf ? gdk_pixbuf_get_height(m_pixbuf) : 0; }
    uint32_t at(int x, int y) const;
    // How many pixels of the column's rows [top, bottom) have exactly that colour.
    int countInColumn(int x, int top, int bottom, uint32_t colour) const;
    // The built-in image's opaque pixels that differ from these with the image's corner
    // at (x, y); -1 when the image has no opaque pixel or does not fit.
    int imageMismatches(unsigned imageId, int x, int y) const;

private:
    GdkPixbuf* m_pixbuf;
};

class FlowTest : public testing::Test {
protected:
    ~FlowTest() override;

    // A new dialog on that page, reporting to `output`.
    V2ORConnectingFlow* make(CConnectDlg::State state = CConnectDlg::STATE_CONNECTING,
                             const wchar_t* machine = L"WORKSTATION-42");
    // Shows the dialog and waits until its window is on the screen and drawn.
    void open();
    // Shows the dialog and waits until its window is mapped on the X server and laid out
    // at the dialog's size, not for the loop to come to rest: a worker may keep it busy.
    void show();
    // The element of the dialog's window with that id, as T.
    template <typename T>
    T* find(unsigned id)
    {
        V2ORConnectionStatusWindow* window = flow ? flow->GetStatusWindow() : nullptr;
        return window ? dynamic_cast<T*>(window->GetElementControlByID(static_cast<int>(id))) : nullptr;
    }
    // The element's corner in the window's back buffer.
    int xInWindow(const V2ORLayoutElement* element) const;
    int yInWindow(const V2ORLayoutElement* element) const;
    // What the window's back buffer holds now.
    std::unique_ptr<Pixels> backBuffer() const;
    // Runs the loop until pending repaints have run.
    void settle();

    widgets_test::FixedHost host{720, 640};
    RecordingFlowOutput output;
    RecordingContext context{output.record};
    std::unique_ptr<V2ORConnectingFlow> flow;
};

}  // namespace dialogs_test
