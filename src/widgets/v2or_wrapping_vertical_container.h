// V2ORWrappingVerticalContainer, the ribbon's arrangement of check-box groups: its
// elements stand in columns of a fixed width, top to bottom, and a new column starts when
// the next element would pass the container's height. It owns its elements; the columns
// (simple containers of its own) only hold them while they are shown. Ghost elements take
// no place in any column. GUI thread only.
#pragma once

#include <list>

#include "widgets/v2or_layout_element.h"

class V2ORWrappingVerticalContainer : public V2ORLayoutElement {
public:
    // A left-to-right row as wide as one column.
    V2ORWrappingVerticalContainer(V2ORInstanceGlobalData* context, int columnWidth, int height, int paddingLeft,
                                  int paddingRight, int paddingTop, int paddingBottom, int id,
                                  IG2UIControlCommandTarget* target);
    // Detaches the elements from the columns, deletes the columns, then the elements.
    ~V2ORWrappingVerticalContainer() override;

    // Takes the element (null is ignored); it is placed at the next UpdateColums.
    void AddElement(V2ORLayoutElement* element) override;
    // UpdateColums, then the columns sized to their elements and the container to its
    // columns, and laid out again.
    void ResizeToContent() override;
    void DrawSelfBackground(V2ORDevice*, V2OR::Rect) override {}
    void DrawSelfForeground(V2ORDevice*, V2OR::Rect) override {}
    // The first of its own elements with that id (not searched inside them); null when
    // none.
    V2ORLayoutElement* GetElementControlByID(int id) override;
    // Deletes the columns only: the elements are taken out of them first and stay its own.
    void DeleteElements() override;

    // Puts the elements into new columns: the next element goes into a new column when
    // the heights in the current one would pass the container's actual height (so an
    // element taller than that leaves the column before it empty). The requested width
    // is one column's per column; the parent lays its children out again.
    void UpdateColums();

    std::list<V2ORLayoutElement*> m_elements;  // owned, in order
    int m_nColumnWidth;

private:
    // Adds an empty column of the container's height and returns it.
    V2ORLayoutElement* startColumn();
};
