// The toolkit's yes/no question box, in two forms: AskYesNo shows it and returns at
// once, its answer coming later from the main loop; YesNoMessageBox waits for the answer
// in a nested loop (kept for the toolkit's own tests: code that runs inside the
// browser's event handling asks with AskYesNo).
#pragma once

#include <functional>

typedef struct _GtkWidget GtkWidget;

namespace Toolkit {

// Asks the question `text` (shown literally) in a modal box with Yes and No buttons over
// the window that holds `parent` (none when null), titled `caption` when one is given.
// True when the user answers Yes; No, closing the box or any other answer gives false.
// GUI thread.
bool YesNoMessageBox(GtkWidget* parent, const wchar_t* text, const wchar_t* caption);

// The same box, shown without waiting: returns before any answer. When the user answers,
// the box goes and `answer` runs once from the main loop (true for Yes; No, Escape or
// closing the box give false). The box goes with the window that holds `parent`, and
// with `parent` itself (watched, never read once it is gone): then nothing is answered.
// GUI thread.
void AskYesNo(GtkWidget* parent, const wchar_t* text, const wchar_t* caption, std::function<void(bool yes)> answer);

}  // namespace Toolkit
