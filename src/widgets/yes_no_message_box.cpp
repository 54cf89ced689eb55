/*
 * Forwards a yes/no question to Toolkit::AskYesNo. The second form wraps the answer so that it
 * runs only if `alive` has not expired and the answer is callable.
 */
#include "widgets/yes_no_message_box.h"

#include <utility>

#include "toolkit/windows/message_box.h"

void YesNoMessageBox(GtkWidget* parent, const wchar_t* question, const wchar_t* caption,
                     std::function<void(bool yes)> answer)
{
    Toolkit::AskYesNo(parent, question, caption, std::move(answer));
}

void YesNoMessageBox(GtkWidget* parent, const wchar_t* question, const wchar_t* caption,
                     std::weak_ptr<const void> alive, std::function<void(bool yes)> answer)
{
    Toolkit::AskYesNo(parent, question, caption,
                      [alive = std::move(alive), answer = std::move(answer)](bool yes) {
                          // This is checked when the answer comes, not when the question is asked.
                          if (!alive.expired() && answer)
                              answer(yes);
                      });
}
