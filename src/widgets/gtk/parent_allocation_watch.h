// ParentAllocationWatch: a window half's handler on its parent widget's size-allocate
// (run after GTK's own), let go by whichever side goes first: the watch on stop or
// destruction, the parent through a weak pointer.
#pragma once

#include <gtk/gtk.h>

class ParentAllocationWatch {
public:
    using Handler = void (*)(GtkWidget* parent, GtkAllocation* allocation, gpointer data);

    ParentAllocationWatch() = default;
    ParentAllocationWatch(const ParentAllocationWatch&) = delete;
    ParentAllocationWatch& operator=(const ParentAllocationWatch&) = delete;
    ~ParentAllocationWatch() { stop(); }

    // Nothing without a parent or while already watching.
    void start(GtkWidget* parent, Handler handler, gpointer data);
    void stop();
    bool watching() const { return m_pParent; }

private:
    GtkWidget* m_pParent = nullptr;
    gulong m_nHandler = 0;
};
