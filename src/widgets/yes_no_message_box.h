// The widgets' yes/no question (the toolbar asks it before it ends remote control). It
// never waits: the box is shown over the window that holds `parent`, titled `caption`,
// and the call returns at once; `answer` runs later, once, from the main loop, with true
// for Yes (No, Escape or closing the box give false). A box that goes with its parent or
// its window answers nothing. GUI thread.
#pragma once

#include <functional>
#include <memory>

typedef struct _GtkWidget GtkWidget;

void YesNoMessageBox(GtkWidget* parent, const wchar_t* question, const wchar_t* caption,
                     std::function<void(bool yes)> answer);
// For an asker that may go before the user answers: the answer is dropped once `alive`
// has expired.
void YesNoMessageBox(GtkWidget* parent, const wchar_t* question, const wchar_t* caption,
                     std::weak_ptr<const void> alive, std::function<void(bool yes)> answer);
