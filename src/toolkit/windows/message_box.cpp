/*
 * Both question forms go straight to the GTK half: YesNoMessageBox returns its answer, and
 * AskYesNo moves the callback into the half for a later answer.
 */
#include "toolkit/windows/message_box.h"

#include <utility>

#include "toolkit/gtk/message_box_private.h"

namespace Toolkit {

bool YesNoMessageBox(GtkWidget* parent, const wchar_t* text, const wchar_t* caption)
{
    return YesNoMessageBoxPrivate(parent, text, caption);
}

void AskYesNo(GtkWidget* parent, const wchar_t* text, const wchar_t* caption, std::function<void(bool yes)> answer)
{
    AskYesNoPrivate(parent, text, caption, std::move(answer));
}

}  // namespace Toolkit
