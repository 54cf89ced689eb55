// Elements for the layout and event tests that build no GTK half and make no X call: a
// recording half in place of the GTK one, and elements that write what happens to them
// (draws, handler calls, enter and leave) into one journal, in order.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "widgets/gtk/v2or_layout_element_private.h"
#include "widgets/v2or_device.h"
#include "widgets/v2or_layout_element.h"

namespace widgets_test {

struct Journal {
    std::vector<std::string> lines;

    void add(const std::string& line) { lines.push_back(line); }
    // The lines that start with the prefix, in order.
    std::vector<std::string> with(const std::string& prefix) const;
    void clear() { lines.clear(); }
};

// A half that records "<name> virtual W H", "<name> blend ..." and "<name> content"
// instead of touching GTK; its content device has no drawable. `destroyed` (when given)
// is set by its destructor.
class RecordingElementHalf : public V2ORLayoutElementPrivate {
public:
    RecordingElementHalf(Journal& journal, std::string name, bool* destroyed = nullptr);
    ~RecordingElementHalf() override;

    void AlphaBlend(V2ORDevice* target, int x, int y, int width, int height, V2ORDevice* source, int sx, int sy,
                    int sourceWidth, int sourceHeight) override;
    void SetVirtualSize(int width, int height) override;
    V2ORDevice* GetContentDevice(V2ORDevice* target) override;

private:
    Journal& m_journal;
    std::string m_name;
    bool* m_destroyed;
    V2ORDevice m_content{V2OR::DeviceMemory};
};

// An element that journals "<name> draw L T R B" (its background), every handler call
// ("<name> down 1 5 6", "<name> enter", "<name> leave", "<name> timer", ...) and answers
// `redraw` from its handlers. `then` (when set) runs after each handler call is
// journaled, with its word ("down", "timer", ...); it may delete the element.
class TestElement : public V2ORLayoutElement {
public:
    TestElement(Journal& journal, const std::string& name, Types type, int width, int height, int paddingLeft = 0,
                int paddingRight = 0, int paddingTop = 0, int paddingBottom = 0, unsigned id = 0);

    // Adds the child and returns it.
    template <typename Element>
    Element* add(Element* child)
    {
        AddElement(child);
        return child;
    }

    void DrawSelfBackground(V2ORDevice* device, V2OR::Rect rect) override;
    void DrawSelfForeground(V2ORDevice*, V2OR::Rect) override {}
    bool OnConstantTimer() override { return note("timer"); }
    bool OnMouseMove(unsigned long flags, int x, int y) override { return note("move", flags, x, y); }
    bool OnMouseEnter() override { return note("enter"); }
    bool OnMouseLeave() override { return note("leave"); }
    bool OnLButtonDown(unsigned long flags, int x, int y) override { return note("down", flags, x, y); }
    bool OnLButtonUp(unsigned long flags, int x, int y) override { return note("up", flags, x, y); }
    bool OnLButtonDblClick(unsigned long flags, int x, int y) override { return note("double", flags, x, y); }
    bool OnMButtonDown(unsigned long flags, int x, int y) override { return note("mdown", flags, x, y); }
    bool OnMButtonUp(unsigned long flags, int x, int y) override { return note("mup", flags, x, y); }
    bool OnMouseHover(unsigned long flags, int x, int y) override { return note("hover", flags, x, y); }

    const std::string& name() const { return m_name; }
    bool redraw = false;
    std::function<void(const std::string& what)> then;

private:
    bool note(const std::string& what);
    bool note(const std::string& what, unsigned long flags, int x, int y);
    bool noteThen(const std::string& what, const std::string& line);

    Journal& m_journal;
    std::string m_name;
};

// Adds the child to the container and returns it.
template <typename Element>
Element* AddTo(V2ORLayoutElement* container, Element* child)
{
    container->AddElement(child);
    return child;
}

// The queue's messages as "<name> <type> <flags> <x> <y>", emptying it.
std::vector<std::string> TakeMessages(V2ORElementQueue& queue);

}  // namespace widgets_test
