// V2ORButton, the one push button of the widget library: dialog buttons, toolbar and
// ribbon buttons, menu items, quick links, a window's close button and the combo box's
// drop-down button. It has no look of its own: a ButtonProperties record gives, for each
// of eight visual states, its image, background, drop-down arrow, caption and caption
// style, and a layout (0-8) arranges image and caption.
//
// A button is momentary (pushed while the left button is held, clicked on release) or a
// toggle (each press flips it). Linked buttons are pushed and released with it; exclusive
// buttons are released when it is pushed (a radio group). It reports to its command
// target 0 pushed (a, b = its bottom-left corner in its window), 1 released and 2 clicked,
// beside the control's own events; Push and UnPush change the state without any event.
// GUI thread only.
#pragma once

#include <cstdint>
#include <list>
#include <string>

#include "widgets/shared_button_list.h"
#include "widgets/v2or_control.h"
#include "widgets/v2or_types.h"

class V2ORFont;
class V2ORImage;
class V2ORTextImage;

class V2ORButton : public V2ORControl {
public:
    // The visual state, an index into every per-state array: pushed | highlighted << 1 |
    // disabled << 2. An empty entry falls back to entry 0, except the background.
    static constexpr int kStates = 8;
    enum StateBits : int {
        StatePushed = 1,
        StateHighlighted = 2,
        StateDisabled = 4,
    };

    // How image and caption are arranged (nLayout).
    enum Layout : int32_t {
        LayoutImageAboveText = 0,   // image centred at the top, caption below it
        LayoutImageLeft = 1,        // image at the left, caption after it
        LayoutImageStretched = 2,   // image stretched over the content, no caption
        LayoutImageCentred = 3,     // image centred in the content, no caption
        LayoutImageRight = 4,       // image at the right, caption at the left
        LayoutImageAfterText = 5,   // caption, then the image after the caption's width
        LayoutTextOverImage = 6,    // image stretched, caption centred on it
        LayoutTextOnly = 7,         // caption at the content's corner
        LayoutTextCentred = 8,      // caption centred in the content
    };

    // The record a button draws from. Zero-filled when made; the record owns every object
    // its arrays point to, and the same object may stand in several entries: it is freed
    // once. The tooltip and the target are not the record's.
    struct ButtonProperties {
        ButtonProperties() = default;
        ~ButtonProperties();
        ButtonProperties(const ButtonProperties&) = delete;
        ButtonProperties& operator=(const ButtonProperties&) = delete;

        V2ORImage* pImage[kStates] = {};
        V2ORImage* pBackground[kStates] = {};  // drawn when the style draws backgrounds
        V2ORImage* pDropDownImage[kStates] = {};
        V2ORFont* pFont[kStates] = {};           // none: the style's font
        V2ORColor* pTextColor[kStates] = {};     // none: the style's colour
        std::wstring* pText[kStates] = {};
        V2OR::TextFlags* pTextFlags[kStates] = {};  // none: the style's flags
        V2OR::Point* pContentOffset[kStates] = {};  // (dx, dy): a pressed look
        // Left, top, right, bottom from the button's origin; none: the content rectangle.
        V2OR::Rect* pBackgroundRect[kStates] = {};
        bool bToggle = false;
        bool bPushed = false;  // the initial state
        int32_t nLayout = 0;
        int32_t nID = 0;
        int32_t nWidth = 0;   // 0: automatic; also the least caption width when sizing to content
        int32_t nHeight = 0;  // 0: automatic; also the least caption height
        int32_t nTextTop = 0;  // layout 0: caption top below the content top (0: under the image)
        int32_t nPaddingLeft = 0, nPaddingRight = 0, nPaddingTop = 0, nPaddingBottom = 0;
        bool bDropDown = false;
        int32_t nDropDownX = 0, nDropDownY = 0;  // from the origin; both 0: placed by the layout
        bool bNoTooltipWhenPushed = false;
        bool bResizeToContent = false;
        int32_t nExtraWidth = 0;  // layout 6: added to the caption width when sizing to content
        int32_t nGap = 0;         // between image and caption
        V2ORToolTipWindow* pTooltip = nullptr;  // handed to the control, which owns it
        IG2UIControlCommandTarget* pTarget = nullptr;
    };

    // An empty button (0 x 0, both sizes automatic), completed by AddButtonProperties.
    explicit V2ORButton(V2ORInstanceGlobalData* context);
    // Size (0: automatic), paddings, id, target and tooltip from the record, which the
    // button takes; the pushed state from bPushed; sized to its content when
    // bResizeToContent is set.
    V2ORButton(V2ORInstanceGlobalData* context, ButtonProperties* props);
    // Deletes the record and the rendered caption.
    ~V2ORButton() override;

    int GetClassType() const override { return 1; }
    // Drops the rendered caption (rendered again for the new size).
    void ParentContainerChanged() override;
    // Only the width changes: layout 0 grows to paddings + caption + 2, layouts 1, 7 and 8
    // take paddings + image + gap + caption (+ the arrow and 10 with a drop-down), layout 6
    // extra width + gap + caption; layouts 2-5 keep their width.
    void ResizeToContent() override;
    void DrawSelfBackground(V2ORDevice* device, V2OR::Rect rect) override;
    void DrawSelfForeground(V2ORDevice*, V2OR::Rect) override {}
    // A disabled button neither leaves nor hovers: it reports no 13 or 14. Releasing the
    // mouse outside a momentary button neither releases nor clicks it.
    bool OnMouseLeave() override;
    bool OnLButtonDown(unsigned long flags, int x, int y) override;
    bool OnLButtonUp(unsigned long flags, int x, int y) override;
    bool OnMouseHover(unsigned long flags, int x, int y) override;

    // Reports 0 (after pushing the linked and releasing the exclusive buttons silently).
    virtual void Pushed();
    // Reports 1 (after releasing the linked buttons silently), then clicks a momentary
    // button unless the target deleted it or its window's widget went in answer.
    virtual void Released();
    // Reports 2.
    virtual void Clicked();

    // Takes the record in place of the current one (deleted, as is a tooltip the new
    // record replaces), copies size, paddings, id, target and tooltip into the control
    // and sizes the button to its content. The pushed state stays.
    void AddButtonProperties(ButtonProperties* props);
    // Pushed without event; withGroups pushes the linked and releases the exclusive
    // buttons first. The tooltip is off after it when the record asks for that.
    void Push(bool withGroups);
    // Released without event; withGroups releases the linked buttons first.
    void UnPush(bool withGroups);
    // A single image of the id in entry 0; the entries that shared the old one fall back
    // to it.
    void SetDefaultImage(int imageId);
    // The caption of entry 0 (every entry that shares it) becomes a copy of text; the size
    // stays.
    void UpdateDefaultText(const wchar_t* text);
    // The caption of entry 0; empty without one.
    std::wstring GetText() const;

    // Preset records with images from the button's context (the caller hands them to a
    // button). A check-box button: 220 clear, 219 ticked, greyed when disabled, the
    // 270-272 highlight; with a tooltip when a title or a text is given.
    ButtonProperties* CreateCheckboxButtonProperties(const wchar_t* text, int id, bool ticked,
                                                     const wchar_t* tipTitle, const wchar_t* tipText);
    // A 50 x 50 ribbon button: the image above the caption, moved by (1, 1) while pushed,
    // greyed when disabled, the 270-272 highlight while hovered or pushed.
    ButtonProperties* CreateRibbonButtonProperties(unsigned imageId, const wchar_t* text, int id, bool toggle);
    // The same, always with a tooltip.
    ButtonProperties* CreateRibbonButtonProperties(unsigned imageId, const wchar_t* text, int id, bool toggle,
                                                   const wchar_t* tipTitle, const wchar_t* tipText);
    // A quick link: the ribbon record with a tooltip, its image stretched over the button
    // at its own size, the highlight a one-pixel line 17 pixels down, no pressed offset,
    // no tooltip while pushed.
    ButtonProperties* CreateQuickLinksButtonProperties(unsigned imageId, const wchar_t* text, int id, bool toggle,
                                                       const wchar_t* tipTitle, const wchar_t* tipText);

    // The visual state now.
    int State() const;
    bool IsToggle() const { return m_pProperties && m_pProperties->bToggle; }

    std::list<V2ORButton*> m_linkedButtons;     // null entries and the button itself are skipped
    // Likewise; one list that a radio group's members share (a menu's items, a panel's
    // exclusive buttons), not a copy for each.
    SharedButtonList m_exclusiveButtons;
    ButtonProperties* m_pProperties = nullptr;  // owned; null for a button built empty
    bool m_bDisabled = false;
    bool m_bCanUnpush = true;  // a press on a pushed toggle releases it
    bool m_bPushed = false;
    bool m_bHighlighted = false;  // forces the highlighted look
    V2ORTextImage* m_pTextImage = nullptr;  // owned: the caption of m_nTextImageState
    int32_t m_nTextImageState = 0;

private:
    // The record's fields the control keeps (size, paddings, id, target).
    void applyProperties();
    // The tooltip is off while pushed when the record says so.
    void updateTooltipForPush();
    void dropTextImage();
    // Renders the caption of state s unless the rendered one is still that entry's.
    void updateTextImage(int s);
    // The caption's size when sizing to content: at least nWidth x nHeight; 0 x 0 without
    // a caption.
    V2OR::Size contentSize() const;
    V2OR::Rect contentRect(const V2OR::Rect& rect) const;
    void drawBackground(V2ORDevice* device, const V2OR::Rect& rect, const V2OR::Rect& content, int s);
    void drawLayout(V2ORDevice* device, const V2OR::Rect& content, V2ORImage* image);
    void drawDropDown(V2ORDevice* device, const V2OR::Rect& rect, const V2OR::Rect& content, V2ORImage* image,
                      int s);
    // The record's entry s, else entry 0.
    template <typename T>
    T* entry(T* const (&array)[kStates], int s) const
    {
        return array[s] ? array[s] : array[0];
    }
    // Pushed as a group: linked buttons pushed, exclusive ones released, all silently.
    void pushGroups();
    void releaseLinked();
};
