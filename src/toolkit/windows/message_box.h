// The toolkit's yes/no question box.
#pragma once

typedef struct _GtkWidget GtkWidget;

namespace Toolkit {

// Asks the question `text` (shown literally) in a modal box with Yes and No buttons over
// the window that holds `parent` (none when null), titled `caption` when one is given.
// True when the user answers Yes; No, closing the box or any other answer gives false.
// GUI thread.
bool YesNoMessageBox(GtkWidget* parent, const wchar_t* text, const wchar_t* caption);

}  // namespace Toolkit
