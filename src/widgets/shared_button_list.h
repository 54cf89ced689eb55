// A list of buttons that its copies share: a radio group handed to each of its members is
// one list, not a copy for each, so a group of n buttons costs n pointers however it was
// given out, and a button appended to it is in every member's group at once. GUI thread
// only, like the buttons.
#pragma once

#include <cstddef>
#include <initializer_list>
#include <list>
#include <memory>
#include <vector>

class V2ORButton;

class SharedButtonList {
public:
    using Buttons = std::vector<V2ORButton*>;

    SharedButtonList() = default;
    // A new list of these buttons (not shared with any other yet). Implicit, so that a
    // group is given as the list of its buttons.
    SharedButtonList(const std::list<V2ORButton*>& buttons);
    SharedButtonList(std::initializer_list<V2ORButton*> buttons);

    // Every copy of this list holds the button from now on (a list that held none until
    // now becomes one that the copies made after this share).
    void Append(V2ORButton* button);
    // This copy holds no button; the others keep theirs.
    void clear() { m_buttons.reset(); }

    bool empty() const { return buttons().empty(); }
    size_t size() const { return buttons().size(); }
    Buttons::const_iterator begin() const { return buttons().begin(); }
    Buttons::const_iterator end() const { return buttons().end(); }
    // Whether both are copies of one list.
    bool IsSharedWith(const SharedButtonList& other) const { return m_buttons && m_buttons == other.m_buttons; }

private:
    const Buttons& buttons() const;

    std::shared_ptr<Buttons> m_buttons;  // null: none
};
