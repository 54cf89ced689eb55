/*
 * Gives the test elements and the recording half their bodies: each call writes one line, prefixed
 * by the object's name, into a shared Journal, so a test can read back the order of draws, handler
 * calls and half requests. Every TestElement handler goes through noteThen, which journals the
 * call, runs the optional hook and returns the redraw answer read before the hook.
 */
#include "test_elements.h"

#include <utility>

namespace widgets_test {

// Matches by comparing the first prefix.size() characters, so a line shorter than the prefix never
// matches and an empty prefix matches every line; "win redraw" picks "win redraw" but not "win pos
// 0 0 10 10 0".
std::vector<std::string> Journal::with(const std::string& prefix) const
{
    std::vector<std::string> result;
    for (const std::string& line : lines)
        if (line.compare(0, prefix.size(), prefix) == 0)
            result.push_back(line);
    return result;
}

RecordingElementHalf::RecordingElementHalf(Journal& journal, std::string name, bool* destroyed)
    : m_journal(journal), m_name(std::move(name)), m_destroyed(destroyed)
{
}

RecordingElementHalf::~RecordingElementHalf()
{
    // The flag lets a test see that the half was destroyed once its owner is gone.
    if (m_destroyed)
        *m_destroyed = true;
}

void RecordingElementHalf::AlphaBlend(V2ORDevice*, int x, int y, int width, int height, V2ORDevice*, int sx, int sy,
                                      int sourceWidth, int sourceHeight)
{
    m_journal.add(m_name + " blend " + std::to_string(x) + " " + std::to_string(y) + " " + std::to_string(width) +
                  " " + std::to_string(height) + " from " + std::to_string(sx) + " " + std::to_string(sy) + " " +
                  std::to_string(sourceWidth) + " " + std::to_string(sourceHeight));
}

void RecordingElementHalf::SetVirtualSize(int width, int height)
{
    m_journal.add(m_name + " virtual " + std::to_string(width) + " " + std::to_string(height));
}

V2ORDevice* RecordingElementHalf::GetContentDevice(V2ORDevice*)
{
    m_journal.add(m_name + " content");
    return &m_content;
}

TestElement::TestElement(Journal& journal, const std::string& name, Types type, int width, int height,
                         int paddingLeft, int paddingRight, int paddingTop, int paddingBottom, unsigned id)
    : V2ORLayoutElement(nullptr, type, width, height, paddingLeft, paddingRight, paddingTop, paddingBottom, id,
                        nullptr, new RecordingElementHalf(journal, name)),
      m_journal(journal),
      m_name(name)
{
}

void TestElement::DrawSelfBackground(V2ORDevice*, V2OR::Rect rect)
{
    m_journal.add(m_name + " draw " + std::to_string(rect.left) + " " + std::to_string(rect.top) + " " +
                  std::to_string(rect.right) + " " + std::to_string(rect.bottom));
}

bool TestElement::note(const std::string& what)
{
    return noteThen(what, what);
}

// note("down", 1, 5, 6) journals "<name> down 1 5 6".
bool TestElement::note(const std::string& what, unsigned long flags, int x, int y)
{
    return noteThen(what, what + " " + std::to_string(flags) + " " + std::to_string(x) + " " + std::to_string(y));
}

bool TestElement::noteThen(const std::string& what, const std::string& line)
{
    // Read first, because the hook may delete the element, after which redraw can no longer be
    // read.
    const bool answer = redraw;
    m_journal.add(m_name + " " + line);
    if (then) {
        // A copy: the hook may delete the element, and with it this member.
        const auto hook = then;
        hook(what);
    }
    return answer;
}

std::vector<std::string> TakeMessages(V2ORElementQueue& queue)
{
    std::vector<std::string> messages;
    for (; !queue.empty(); queue.pop()) {
        const V2ORElementMessage& m = queue.front();
        // A message whose element is null or not a TestElement is written with the name "?".
        auto* element = dynamic_cast<TestElement*>(m.element);
        messages.push_back((element ? element->name() : std::string("?")) + " " + std::to_string(m.type) + " " +
                           std::to_string(m.flags) + " " + std::to_string(m.x) + " " + std::to_string(m.y));
    }
    return messages;
}

}  // namespace widgets_test
