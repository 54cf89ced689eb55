// V2ORSubPanel2, a drop-down panel of the toolbar: a popup window with an optional bold
// title over a drawn background (a grey icon column, separator lines and a shaded band;
// sub_panel_background.h), its entries in one column: check buttons, image buttons, an
// advanced button, colour-quality quick buttons, static texts and entries that open
// nested sub-panels. Nested panels open and close after a delay of four steps of 100 ms
// (four 25 ms ticks each; the context's timeouts may lengthen it), so that the pointer can
// cross entries on its way; an entry that the pointer leaves before then opens nothing. A
// nested panel that would pass the monitor's right edge opens to the left of its parent.
//
// The toolbar handler owns every panel; a panel only knows its nested panels (and a
// nested panel its parent) while both live. Check buttons and sub-menu entries report
// to the panel, which passes every event on to its external target; the other entries
// report to the panel's target directly. GUI thread only.
#pragma once

#include <list>
#include <map>
#include <optional>

#include "widgets/v2or_button.h"
#include "widgets/v2or_layout_popup_window.h"

class V2ORStaticText;
class V2ORSubPanel2Private;
class V2ORTextImage;

class V2ORSubPanel2 : public V2ORLayoutPopupWindow {
public:
    enum PendingAction : int {
        NoAction = 0,
        CloseAction = 1,
        OpenAction = 2,
    };
    // Ids of the sub-menu entries, in the order they are added.
    static constexpr unsigned kFirstSubMenuId = 1658;
    static constexpr int kTitleBand = 30;  // the top padding, where the title stands

    // A right-anchored popup of the screen (placement type 2) of that size, its entries in
    // a column with paddings 5, 5, 30 (the title band) and 5, `target` its target; it
    // takes the half over. A title (null: none) widens the panel as it needs.
    V2ORSubPanel2(V2ORInstanceGlobalData* data, const wchar_t* title, int width, int height,
                  IG2UIControlCommandTarget* target, V2ORSubPanel2Private* impl);
    // Its nested panels and its parent forget it; the title goes.
    ~V2ORSubPanel2() override;

    // The window's sizing, then at least as wide as the title and the paddings.
    void ResizeToContent() override;
    // The background, then the title at the left padding.
    void DrawSelfBackground(V2ORDevice* device, V2OR::Rect rect) override;
    void DrawSelfForeground(V2ORDevice*, V2OR::Rect) override {}
    // The popup's tick, then on every fourth tick a step of the pending open or close.
    bool OnConstantTimer() override;
    // The entries go, and with them the exclusive group and the sub-menu entries (the
    // nested panels live on).
    void DeleteElements() override;
    // The delays of nested panels (a leave cancels, an enter or push on an entry closes the
    // other nested panels and opens its own), then the window's handling, which passes
    // the event to the external target (its answer; 0 without one).
    int32_t ControlEventHandler(unsigned id, unsigned event, unsigned long a, unsigned long b) override;
    // Closes the nested panels first.
    void Close() override;
    using V2ORLayoutPopupWindow::Open;
    // At a point of the parent widget, kept on the screen.
    void Open(int x, int y) override;
    // Open at (x, y), or close, on the fourth step from now.
    virtual void DelayedOpen(int x, int y);
    virtual void DelayedClose();
    // A pending delayed action ticks, shown or not; then the popup window's own work.
    bool NeedsConstantTimer() override;

    // Entries, each appended to the column; each returns the new button. A check button
    // (toggle; boxLook shows an empty box when not ticked) reports to the panel, joins the
    // exclusive group and has a tooltip when a title or text is given.
    V2ORButton* AddCheckButton(const wchar_t* text, int id, bool pushed, bool boxLook, bool canUnpush,
                               const wchar_t* tipTitle, const wchar_t* tipText);
    // The image at the left of the text; pushedImage 0: none.
    V2ORButton* AddImageButton(unsigned image, const wchar_t* text, int id, unsigned pushedImage, bool toggle);
    // Bold text with a drop-down arrow after it; a toggle.
    V2ORButton* AddAdvancedButton(const wchar_t* text, int id);
    // A 50 x 50 image toggle in `container` (not the panel) that stays pushed when pressed
    // again, in the exclusive group; widened to share a panel wider than 230 + paddings.
    V2ORButton* AddColorQualityQuickButton(unsigned image, unsigned pushedImage, unsigned hoverImage, int id,
                                           V2ORLayoutElement* container);
    // A text label at the icon column's edge; the panel widens to hold it.
    V2ORStaticText* AddStaticText(const wchar_t* text, int width, int height);
    // An entry with an arrow that opens subPanel to the side after the delay; null adds
    // nothing (and answers null).
    V2ORButton* AddSubMenu(const wchar_t* text, V2ORSubPanel2* subPanel);
    // Every button of the exclusive group releases the others when pushed.
    void SetElementsExclusiveButtons();
    // Drops the pending action of this panel and of its nested panels; with keepOpen, the
    // nested panels other than it close at once.
    void CancelDelayedEvents(V2ORSubPanel2* keepOpen);

    // The background lines the owner sets: rows from the top, 0 none. Rows between the
    // second and the third form a shaded band.
    int m_nLine1 = 0, m_nLine2 = 0, m_nLine3 = 0;

    std::map<unsigned, V2ORSubPanel2*> m_subMenus;  // entry id -> nested panel, not owned
    int m_nSubMenuCount = 0;
    V2ORTextImage* m_pTitle = nullptr;  // owned; null without a title
    std::list<V2ORButton*> m_exclusiveList;
    V2ORSubPanel2* m_pParentPanel = nullptr;  // the panel whose entry opens this one
    int m_nTick = 0;
    int m_nTickDivisor = 4;
    int m_nOpenX = 0, m_nOpenY = 0;
    int m_nDelaySteps = -1;  // -1: nothing pending
    int m_ePendingAction = NoAction;

protected:
    // A new record with what every text entry has: the text at 14 px (bold on request),
    // 20 x 20, flags 161, the hover highlight.
    V2ORButton::ButtonProperties* EntryProperties(const wchar_t* text, bool bold = false);
    // An image as wide and high as the check image that draws nothing.
    V2ORImage* EmptyCheckImage();
    // The button of the record, appended; the panel widens to hold it when `widen`.
    V2ORButton* AppendEntry(V2ORButton::ButtonProperties* props, bool widen);
    // Virtual size width x the actual height when wider than the panel is now.
    void WidenTo(int width);
    V2ORSubPanel2Private* panelImpl() const;

private:
    // The nested panel of entry `id` opens after the delay beside this one: to the right,
    // or to the left when it would pass the monitor's right edge.
    void openNestedLater(unsigned id, V2ORSubPanel2* nested);
    int titleWidth() const;
};

// V2ORPopupMenu, a titleless sub-panel whose items form one radio group: the toolbar's
// choice of remote monitor and of terminal-server session. Each item is 20 pixels high and
// the menu grows to hold it. A host's list of hundreds reaches it item by item: the items
// share one group (none holds a copy of it), and the menu takes its new size and lays its
// items out once for all those added since, when it is next opened or drawn; an open menu
// whose list changed is drawn anew at the GUI loop's next turn, after the whole list came.
class V2ORPopupMenu : public V2ORSubPanel2 {
public:
    // 10 x 10 with paddings 5.
    V2ORPopupMenu(V2ORInstanceGlobalData* data, IG2UIControlCommandTarget* target,
                  V2ORSubPanel2Private* impl = nullptr);
    ~V2ORPopupMenu() override;

    // An item that reports (id, 0) when pressed, pushed ever since, in the menu's radio
    // group; at its next layout the menu is 20 pixels higher for it and as wide as its
    // widest item needs.
    V2ORButton* AddItem(unsigned id, const wchar_t* text);
    // The items added since the last layout take their room: the menu's size, then one
    // layout of all its items (twice for a list that the screen cuts). Nothing when none
    // were added.
    void LayOutItems();

    // A size given stands in place of the items' pending growth.
    void SetVirtualSize(int width, int height) override;
    // Each lays the new items out first.
    void Open(bool flag) override;
    void Open(int x, int y) override;
    void Redraw(bool full) override;
    // The items go, and their group with them.
    void DeleteElements() override;

private:
    // The group made anew from the menu's button children, each of them given it.
    void regroupItems();
    // While the menu shows, its list changed: one redraw (its layout, and its window on the
    // screen at the new size) is queued for the GUI loop's next turn, for every change made
    // before it. A hidden menu waits for its next opening or drawing.
    void redrawSoon();

    // The growth of the items added since the last layout: the size they need, and what
    // the menu's width was before the last of them and what that one needs.
    struct PendingGrowth {
        int items, widthBeforeLast, width, height, lastNeeds;
    };

    SharedButtonList m_items;  // the group every item holds
    std::optional<PendingGrowth> m_pending;  // none: nothing added since the last layout
    bool m_bRedrawQueued = false;
};
