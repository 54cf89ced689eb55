// CG2UIListBox, a vertically scrolling list: a scrollable column of elements beside a
// scroll bar (a V2ORSlider of style g_scrollBarStyle, id 119). The bar is a ghost (no
// space, not drawn) until the first element that overflows the column; from then on it
// stays. Only the bar's moves (event 6) scroll the column; elements report to the list
// box unless they have their own target, and it ignores what they report. GUI thread
// only.
#pragma once

#include <cstddef>
#include <cstdint>

#include "widgets/ig2ui_control_command_target.h"
#include "widgets/v2or_control.h"

struct _GtkWidget;
typedef struct _GtkWidget GtkWidget;

class V2ORSimpleContainer;
class V2ORSlider;

class CG2UIListBox : public V2ORControl, public IG2UIControlCommandTarget {
public:
    static constexpr unsigned kScrollBarID = 119;
    static constexpr int kScrollBarWidth = 23;

    // A left-to-right row without paddings (the padding arguments, module and parent
    // widget are not used) of the column (width - 23 wide) and the ghost bar (23 wide).
    CG2UIListBox(V2ORInstanceGlobalData* data, void* module, GtkWidget* parentWidget, int width, int height, int,
                 int, int, int, int id, IG2UIControlCommandTarget* target);

    void DrawSelfBackground(V2ORDevice*, V2OR::Rect) override {}
    void DrawSelfForeground(V2ORDevice*, V2OR::Rect) override {}
    // The element base's: column and bar go, and the list holds nothing more (Add then
    // deletes what it is given).
    void DeleteElements() override;

    // Appends the element (the list owns it); the column's content grows past its
    // height, the bar appears and the thumb follows the visible share.
    void Add(V2ORLayoutElement* element);
    // Deletes the first `count` elements (fewer when the list holds fewer): the others
    // move up, the column's content shrinks to them and the thumb follows; the bar stays.
    void RemoveFirst(size_t count);
    // Scrolls the column to `position` percent of its overflow (+1 px).
    void OnScroll(unsigned long position, unsigned long);
    // The thumb's length from the visible share.
    void Refresh();
    // Event 6 of the bar scrolls; everything else is ignored. Always 0.
    int32_t ControlEventHandler(unsigned id, unsigned event, unsigned long a, unsigned long b) override;
    bool IsEmpty() const;

    V2ORSimpleContainer* m_pContent;  // a child: the scrolled column
    V2ORSlider* m_pScrollBar;         // a child

private:
    // The thumb's share in percent: visible height x 100 / (content height + 1).
    int visiblePercent() const;
};
