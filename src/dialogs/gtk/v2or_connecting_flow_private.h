// V2ORConnectingFlowPrivate, the connecting dialog's GTK half: it forwards three calls
// back to the dialog, and follows the size of the dialog's parent widget, so that the
// dialog takes the width the parent offers and the open dialog stays centred in it (the
// dialog's window has a half of its own).
#pragma once

#include "base/cstring.h"
#include "platform/system/win_types.h"

class V2ORConnectingFlow;
typedef struct _GtkWidget GtkWidget;
typedef struct _GdkRectangle GdkRectangle;

class V2ORConnectingFlowPrivate {
public:
    explicit V2ORConnectingFlowPrivate(V2ORConnectingFlow* flow) : m_pFlow(flow) {}
    ~V2ORConnectingFlowPrivate();
    V2ORConnectingFlowPrivate(const V2ORConnectingFlowPrivate&) = delete;
    V2ORConnectingFlowPrivate& operator=(const V2ORConnectingFlowPrivate&) = delete;

    void SetIconState(DWORD type, int flag, int flag2);
    bool Write(CString line);
    bool IsOpen();
    // From now on a new size of this parent (null: none) fits the dialog to it again.
    // GUI thread.
    void FollowParent(GtkWidget* parent);

private:
    static void OnParentAllocated(GtkWidget* parent, GdkRectangle* allocation, void* self);

    V2ORConnectingFlow* m_pFlow;
    GtkWidget* m_pParent = nullptr;  // weak: null once the widget is gone
    unsigned long m_allocatedHandler = 0;
    int m_nParentWidth = -1, m_nParentHeight = -1;
};
