#include "session/gui_thread.h"

// No thread counts as the GUI thread until the toolkit records it.
bool IsGuiThread()
{
    return false;
}
