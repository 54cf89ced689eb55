/*
 * Keeps the buttons in one vector behind a shared pointer that copies share; null stands for no
 * buttons, so a default list allocates nothing.
 */
#include "widgets/shared_button_list.h"

SharedButtonList::SharedButtonList(const std::list<V2ORButton*>& buttons)
    : m_buttons(std::make_shared<Buttons>(buttons.begin(), buttons.end()))
{
}

SharedButtonList::SharedButtonList(std::initializer_list<V2ORButton*> buttons)
    : m_buttons(std::make_shared<Buttons>(buttons))
{
}

void SharedButtonList::Append(V2ORButton* button)
{
    // The first append to an empty list makes a new vector, which earlier copies do not see.
    if (!m_buttons)
        m_buttons = std::make_shared<Buttons>();
    m_buttons->push_back(button);
}

const SharedButtonList::Buttons& SharedButtonList::buttons() const
{
    // A static empty vector lets a null list iterate and measure as empty.
    static const Buttons none;
    return m_buttons ? *m_buttons : none;
}
