// The GTK half of the toolkit's question box (toolkit/windows/message_box.h).
#pragma once

#include <gtk/gtk.h>

#include <functional>

namespace Toolkit {

bool YesNoMessageBoxPrivate(GtkWidget* parent, const wchar_t* text, const wchar_t* caption);
void AskYesNoPrivate(GtkWidget* parent, const wchar_t* text, const wchar_t* caption,
                     std::function<void(bool yes)> answer);

}  // namespace Toolkit
