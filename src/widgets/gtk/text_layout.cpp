#include "widgets/gtk/text_layout.h"

#include <gtk/gtk.h>

#include <string>

#include "base/shown_text.h"
#include "base/utf8_text.h"
#include "toolkit/gui_thread.h"
#include "toolkit/log.h"
#include "widgets/gtk/v2or_font_private.h"
#include "widgets/v2or_font.h"

namespace V2OR {

namespace {

// A colour byte as a 16-bit Pango component: 0xFF is full intensity (0xFFFF).
guint16 PangoComponent(unsigned byte)
{
    return static_cast<guint16>(byte * 257);
}

}  // namespace

PangoLayout* CreateTextLayout(V2ORFont* font, const wchar_t* text, int wrapWidth, TextFlags flags, V2ORColor colour)
{
    KM_ASSERT_GUI_THREAD();
    PangoContext* context = gdk_pango_context_get();
    pango_context_set_language(context, gtk_get_default_language());
    pango_context_set_base_dir(context, PANGO_DIRECTION_LTR);
    if (font)
        pango_context_set_font_description(context, *font->get());
    PangoLayout* layout = pango_layout_new(context);
    g_object_unref(context);

    pango_layout_set_width(layout, wrapWidth < 0 || (flags & TextSingleLine) ? -1 : wrapWidth * PANGO_SCALE);
    if (flags & TextHCenter)
        pango_layout_set_alignment(layout, PANGO_ALIGN_CENTER);
    else if (flags & TextRight)
        pango_layout_set_alignment(layout, PANGO_ALIGN_RIGHT);
    else
        pango_layout_set_alignment(layout, PANGO_ALIGN_LEFT);
    if (flags & TextWordWrap)
        pango_layout_set_wrap(layout, PANGO_WRAP_WORD);

    PangoAttrList* attributes = pango_attr_list_new();
    PangoAttribute* foreground = pango_attr_foreground_new(PangoComponent(ColorRed(colour)),
                                                           PangoComponent(ColorGreen(colour)),
                                                           PangoComponent(ColorBlue(colour)));
    foreground->start_index = 0;
    foreground->end_index = G_MAXUINT;
    pango_attr_list_insert(attributes, foreground);
    pango_layout_set_attributes(layout, attributes);
    pango_attr_list_unref(attributes);

    // Characters that are no Unicode scalar value become U+FFFD, so the bytes are valid.
    // Each line end becomes LF: Pango ends no line at VT, FF or NEL, and the measures
    // and the cuts count them (they lay the text out here too).
    const std::string utf8 = text ? km::EncodeUtf8(km::WithLineFeeds(text)) : std::string();
    if (g_utf8_validate(utf8.data(), static_cast<gssize>(utf8.size()), nullptr))
        pango_layout_set_text(layout, utf8.data(), static_cast<int>(utf8.size()));
    else
        TK_LOG_STATIC("Invalid UTF-8 string: %ls\n", text);
    return layout;
}

Size LayoutPixelSize(PangoLayout* layout)
{
    Size size;
    pango_layout_get_pixel_size(layout, &size.width, &size.height);
    return size;
}

}  // namespace V2OR
