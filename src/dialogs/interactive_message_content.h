// What the two message windows (the child V2ORInteractiveMessageWindow and the popup
// V2ORInteractiveMessageWindowPopup) share: the content built into the window (a bold
// title, a wrapped text, a centred row of up to four buttons 122-125 and the don't-show
// check box), the compact copy of it for the history list, and the fields both keep.
// The window classes derive from it beside their layout base. GUI thread only.
#pragma once

#include <string>

#include "base/cstring.h"
#include "widgets/text_fit.h"
#include "widgets/v2or_button.h"

class IG2UIControlCommandTarget;
class V2ORControl;
class V2ORInstanceGlobalData;
class V2ORLayoutWindow;
class V2ORSimpleContainer;
class V2ORStaticText;

class InteractiveMessageContent {
public:
    static constexpr int kMaxButtons = 4;
    static constexpr unsigned kFirstButtonID = 122;  // buttons 1-4 are 122-125, left to right
    static constexpr int kButtonGap = 20;            // between buttons, and the row's height
    // A button is its caption and 10 px, at least 60 px: the row, the window's width and
    // the fit to the area all size buttons by it.
    static constexpr ButtonWidthRule kButtonWidth{10, 60};
    // The frame of both windows: the padding on each side and the close button's image.
    static constexpr int kWindowPadding = 5;
    static constexpr int kCloseImage = 297;

    InteractiveMessageContent(const wchar_t* title, const wchar_t* text, int buttonCount, CString label1,
                              CString label2, CString label3, CString label4, bool hasCheckBox, int checkBoxId,
                              CString checkBoxCaption);
    virtual ~InteractiveMessageContent();
    InteractiveMessageContent(const InteractiveMessageContent&) = delete;
    InteractiveMessageContent& operator=(const InteractiveMessageContent&) = delete;

    // The compact copy for the history list (title, text and the check box as it stands
    // now, no buttons) laid out for `width`: a new container that the caller takes. Its
    // check box reports to the window's external target.
    V2ORControl* GetWindowForHistory(int width);
    // Ghosts the button area, when there is one.
    void SetDisable();
    // The window's check box, or null.
    V2ORButton* CheckBox() const;
    // A window higher than `most` pixels (0: no bound) loses the end of its text, cut
    // where it is drawn with kCutTextEnding, until it is at most that high or the text is
    // gone; the window keeps the height of what is left. (The history copy still takes
    // the whole text.)
    void FitHeight(int most);
    // Logs where the open window and its buttons are, when that changed since the last
    // line (the window classes call it as they are drawn).
    void LogPlacement();

    CString m_strTitle;
    CString m_strText;
    int m_nButtonCount;
    CString m_strLabel[kMaxButtons];
    V2ORSimpleContainer* m_pButtonRow = nullptr;   // left to right; null without buttons
    V2ORSimpleContainer* m_pButtonArea = nullptr;  // a spacer above the row; null without buttons
    bool m_bHasCheckBox;
    int m_nCheckBoxID;
    CString m_strCheckBoxCaption;
    bool m_bCopyToHistory = true;  // cleared for message boxes, which never enter the history
    int m_nRow1 = 0, m_nRow2 = 0, m_nRow3 = 0;  // extra frame rows of the background

protected:
    // Builds the content into the window (a top-to-bottom layout just constructed) for
    // its requested width; the window classes call it from their constructors.
    void BuildContent(V2ORLayoutWindow& window);

private:
    void AddButtonRow(int width);
    void AddCheckBox();

    V2ORLayoutWindow* m_pWindow = nullptr;
    V2ORStaticText* m_pText = nullptr;  // the text's element; null without a text
    std::string m_lastPlacement;
};

// The width of each button of a row: kButtonWidth for its caption's width in the
// context's current style.
int MessageButtonWidth(V2ORInstanceGlobalData* context, const CString& label);

// The check box of a text notification's window and of its history copy: a toggle button
// with the check-box images 220 and 219, its caption in 12 px, grey when disabled.
V2ORButton::ButtonProperties* CreateMessageCheckBoxProperties(V2ORInstanceGlobalData* context, int id,
                                                             const CString& caption, bool pushed,
                                                             IG2UIControlCommandTarget* target);

// A compact history copy: title (when not empty), text (when not empty) and, with a
// check-box id other than 0, the check box in the given state reporting to `target`.
V2ORControl* BuildHistoryCopy(V2ORInstanceGlobalData* context, const CString& title, const CString& text, int width,
                              int checkBoxId, const CString& caption, bool ticked, IG2UIControlCommandTarget* target);
