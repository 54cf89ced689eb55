// V2OREditPrivate, the GTK half of the text view (V2OREdit): a GtkTextView in a
// GtkScrolledWindow without scroll bars, put into the GtkFixed that holds the layout
// windows and moved there to follow its element. The browser can tear the plug-in area
// (and with it the GtkFixed and these widgets) down before the half goes: it watches its
// widgets, the parent and the GtkFixed with weak pointers and touches only those still
// alive. GUI thread only.
#pragma once

#include <string>

#include "widgets/gtk/v2or_layout_element_private.h"

struct _GtkWidget;
typedef struct _GtkWidget GtkWidget;
struct _GtkTextBuffer;
typedef struct _GtkTextBuffer GtkTextBuffer;

class V2OREditPrivate : public V2ORLayoutElementPrivate {
public:
    V2OREditPrivate() = default;
    // Destroys the text view, then the scrolled window, as far as they are still alive.
    ~V2OREditPrivate() override;

    // Finds the GtkFixed (the parent, or the parent's parent; another parent is a
    // builder's mistake and makes no widgets) and puts the scrolled window into it,
    // width x height, hidden. Style bit 0: read-only. The text is "Tahoma" at fontSize
    // pixels. The module is not used.
    virtual void createWindow(void* module, GtkWidget* parent, int width, int height, int style, int fontSize,
                              bool flag);
    // Replaces the whole text (made valid UTF-8 first); null is logged and changes nothing.
    void SetText(const wchar_t* text);
    // Adds the text at the end (made valid UTF-8 first); null changes nothing. A log grows
    // line by line this way without its whole text being read and set again.
    void AppendText(const wchar_t* text);
    // Deletes the first lines of the text until at most `lines` are left (a text without
    // a line break is one line).
    void KeepLastLines(int lines);
    // The whole text; empty without widgets.
    std::wstring GetText() const;
    // Scrolls just far enough to show the end of the text, once the view has its window.
    void ScrollDown();
    // Shows the widgets (unless they are shown) above the windows beside them, or hides
    // them.
    void ShowWidgets(bool show);
    // Keeps the scrolled window over the element (see V2OREdit::DrawSelfBackground),
    // moving it only when its place changed, and at the element's size. Nothing until
    // the parent has its GDK window and the widgets are shown.
    void KeepInPlace(bool flag);

    // The scrolled window (null once it is gone).
    GtkWidget* getWindow() const { return m_pScrolledWindow; }
    GtkWidget* getTextView() const { return m_pTextView; }

protected:
    // Moves the scrolled window in the GtkFixed and remembers where.
    virtual void moveWindow(int x, int y);

    GtkWidget* m_pTextView = nullptr;        // watched
    GtkWidget* m_pScrolledWindow = nullptr;  // watched
    int m_nX = -1, m_nY = -1;                // where the scrolled window was put last
    GtkWidget* m_pParent = nullptr;          // watched
    GtkWidget* m_pFixed = nullptr;           // watched

private:
    // The view's buffer that a text goes into; null, changing nothing, for a null text
    // (logged) or a view that is gone.
    GtkTextBuffer* bufferFor(const wchar_t* text);
    // Sets the pointer to the widget and clears it when the widget is finalised.
    static void watch(GtkWidget*& pointer, GtkWidget* widget);
    static void unwatch(GtkWidget*& pointer);
};
