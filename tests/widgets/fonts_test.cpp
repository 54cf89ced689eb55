// The pinned fonts: fontconfig under scripts/fonts.conf finds the free Tahoma of
// fonts-wine, and Pango draws the widgets' fonts from exactly those files.
#include <gtest/gtest.h>

#include <gdk/gdk.h>
#include <pango/pangofc-font.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "widgets/gtk/v2or_font_private.h"
#include "widgets/v2or_font.h"

namespace {

// Runs the command through the shell and returns all it printed, gathered in 256-byte reads; a
// pipe that cannot be opened yields an empty string.
std::string Output(const std::string& command)
{
    std::string text;
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe)
        return text;
    char buffer[256];
    while (fgets(buffer, sizeof buffer, pipe))
        text += buffer;
    pclose(pipe);
    return text;
}

// The file Pango takes for the font's first glyph of "A".
std::string FontFileOf(V2ORFont& font)
{
    PangoContext* context = gdk_pango_context_get();
    PangoFont* loaded = pango_context_load_font(context, *font.get());
    std::string file;
    // Only a fontconfig-backed font carries the pattern whose FC_FILE names the file; otherwise
    // the result stays empty.
    if (loaded && PANGO_IS_FC_FONT(loaded)) {
        FcChar8* name = nullptr;
        if (FcPatternGetString(PANGO_FC_FONT(loaded)->font_pattern, FC_FILE, 0, &name) == FcResultMatch)
            file = reinterpret_cast<const char*>(name);
    }
    if (loaded)
        g_object_unref(loaded);
    g_object_unref(context);
    return file;
}

TEST(Fonts, FontconfigFindsThePinnedTahoma)
{
    // Both comparisons below hold only under the pinned configuration, so a different
    // FONTCONFIG_FILE stops the test first.
    ASSERT_STREQ(std::getenv("FONTCONFIG_FILE"), KM_SOURCE_DIR "/scripts/fonts.conf");
    // fc-match prints the file, family and style in exactly this form.
    EXPECT_EQ(Output("fc-match Tahoma"), "tahoma.ttf: \"Tahoma\" \"Regular\"\n");
    EXPECT_EQ(Output("fc-match Tahoma:bold"), "tahomabd.ttf: \"Tahoma\" \"Bold\"\n");
}

TEST(Fonts, PangoDrawsTheWidgetFontsFromThoseFiles)
{
    const struct {
        int bold;
        PangoWeight weight;
        const char* file;
    } cases[] = {
        {0, PANGO_WEIGHT_NORMAL, "/usr/share/wine/fonts/tahoma.ttf"},
        {1, PANGO_WEIGHT_BOLD, "/usr/share/wine/fonts/tahomabd.ttf"},
        {2, PANGO_WEIGHT_NORMAL, "/usr/share/wine/fonts/tahoma.ttf"},  // only exactly 1 is bold
    };
    for (const auto& c : cases) {
        V2ORFont font(12, c.bold);
        PangoFontDescription* description = *font.get();
        EXPECT_STREQ(pango_font_description_get_family(description), "Tahoma");
        // The size is absolute, in Pango units: 12 becomes 12 * PANGO_SCALE device units, not
        // points.
        EXPECT_TRUE(pango_font_description_get_size_is_absolute(description));
        EXPECT_EQ(pango_font_description_get_size(description), 12 * PANGO_SCALE);
        EXPECT_EQ(pango_font_description_get_weight(description), c.weight) << c.bold;
        // Bold 2 must resolve to the regular file, as weight normal does.
        EXPECT_EQ(FontFileOf(font), c.file) << c.bold;
    }
}

}  // namespace
