#include "toolkit/gui_call.h"

#include <glib.h>

#include "toolkit/gtk/message_private.h"
#include "toolkit/gui_thread.h"

namespace Toolkit {

namespace {

gboolean RunCall(gpointer data)
{
    KM_ASSERT_GUI_THREAD();
    (*static_cast<std::function<void()>*>(data))();
    return FALSE;
}

void DeleteCall(gpointer data)
{
    delete static_cast<std::function<void()>*>(data);
}

}  // namespace

void queueGUICall(std::function<void()> call)
{
    if (!call)
        return;
    // g_idle_add_full attaches to the default context, which any thread may do.
    g_idle_add_full(MessagePrivate::kPriority, RunCall, new std::function<void()>(std::move(call)), DeleteCall);
}

}  // namespace Toolkit
