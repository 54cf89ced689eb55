#include "toolkit/windows/message_box.h"

#include "toolkit/gtk/message_box_private.h"

namespace Toolkit {

bool YesNoMessageBox(GtkWidget* parent, const wchar_t* text, const wchar_t* caption)
{
    return YesNoMessageBoxPrivate(parent, text, caption);
}

}  // namespace Toolkit
