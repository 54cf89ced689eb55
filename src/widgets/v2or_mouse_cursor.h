// V2ORMouseCursor, the pointer's metrics by which controls place their tooltips below
// it: a fixed 20 x 20 with its hot spot at the top-left corner, whatever widget it is
// asked for.
#pragma once

struct _GtkWidget;
typedef struct _GtkWidget GtkWidget;

class V2ORMouseCursorPrivate;

class V2ORMouseCursor {
public:
    V2ORMouseCursor();
    // The widget is not kept.
    explicit V2ORMouseCursor(GtkWidget* widget);
    ~V2ORMouseCursor();
    V2ORMouseCursor(const V2ORMouseCursor&) = delete;
    V2ORMouseCursor& operator=(const V2ORMouseCursor&) = delete;

    // A new cursor that the caller deletes.
    static V2ORMouseCursor* get(GtkWidget* widget);

    int getHotspotX() const;
    int getHotspotY() const;
    int getWidth() const;
    int getHeight() const;

private:
    V2ORMouseCursorPrivate* m_pImpl;
};
