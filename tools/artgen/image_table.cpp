// The sizes and channel kinds are those the user interface lays out with; the
// drawings follow what each image is used for (toolbar, ribbon, panels, dialogs).
#include "image_table.h"

#include <algorithm>
#include <array>
#include <stdexcept>

#include "pictograms.h"
#include "surfaces.h"

namespace artgen {

namespace {

// Collects entries through the Add calls, then Take sorts them by id and rejects any id given
// twice.
class Table {
public:
    // Puts false in the fourth field; AddRgb puts true there, as the RGB full-screen icon entry
    // also does.
    void Add(int id, int width, int height, Paint paint) { entries_.push_back({id, width, height, false, std::move(paint)}); }
    void AddRgb(int id, int width, int height, Paint paint) { entries_.push_back({id, width, height, true, std::move(paint)}); }
    // The left, middle and right parts of a frame of the given height.
    void AddParts(std::array<int, 3> ids, std::array<int, 3> widths, int height, const FrameStyle& style)
    {
        // Ids and widths pair by position, and each part gets the whole widths array and its own
        // index. So {258, 259, 260} with {7, 16, 9} gives 258 7 wide, 259 16 and 260 9, all 22
        // high.
        for (int i = 0; i < 3; ++i)
            Add(ids[i], widths[i], height, Part3(style, widths, i));
    }
    // Call once, after all the Add calls: it moves the entries out.
    std::vector<ImageEntry> Take()
    {
        std::sort(entries_.begin(), entries_.end(), [](const ImageEntry& a, const ImageEntry& b) { return a.id < b.id; });
        // After the sort, equal ids are neighbours, so one pass finds any duplicate. Ids 205, 206,
        // 206 throw "image id 206 listed twice"; an empty or one-entry table passes.
        for (size_t i = 1; i < entries_.size(); ++i)
            if (entries_[i].id == entries_[i - 1].id)
                throw std::logic_error("image id " + std::to_string(entries_[i].id) + " listed twice");
        return std::move(entries_);
    }

private:
    std::vector<ImageEntry> entries_;
};

// Takes the style by value, so the style it was given keeps its own radius.
FrameStyle Rounded(FrameStyle style, double radius)
{
    style.radius = radius;
    return style;
}

// Copies the palette with only line replaced; the toolbar uses it for the hover variants.
Palette WithLine(Palette palette, const Rgba& line)
{
    palette.line = line;
    return palette;
}

// Toolbar (dark) pieces: background, separators, buttons, the quick links.
void AddToolbar(Table& t)
{
    const Palette dark = DarkBackgroundPalette();
    // The hot line colour is the same as markHot, so hovered pictograms and marks share one
    // highlight.
    const Palette hot = WithLine(dark, Hex(0x8FD0FF));
    const Rgba mark = Hex(0xEEF3F8), markHot = Hex(0x8FD0FF);
    // Three option-button states are built here rather than taken from styles::, most of their
    // colours with a fractional second Hex argument.
    FrameStyle optionsIdle{Hex(0xFFFFFF, 0.05), Hex(0xFFFFFF, 0.02), Hex(0xFFFFFF, 0.28), kClear, 0};
    FrameStyle optionsHot{Hex(0x8FD0FF, 0.35), Hex(0x3C7FC4, 0.35), Hex(0x8FD0FF, 0.8), kClear, 0};
    FrameStyle optionsPushed{Hex(0x10161C, 0.6), Hex(0x2B343D, 0.6), Hex(0x8FD0FF, 0.6), kClear, 0};

    t.Add(205, 1, 28, Frame(styles::Toolbar()));
    t.Add(206, 2, 30, EtchedLine());
    t.AddParts({258, 259, 260}, {7, 16, 9}, 22, styles::NameBox());
    // Margin 1 on 16 x 15: the glyph square is min(16, 15) - 2 = 13, placed at (1.5, 1).
    t.Add(261, 16, 15, Pictogram(Glyph::Menu, dark, 1));
    t.Add(286, 16, 15, Pictogram(Glyph::Menu, hot, 1));
    // The raised strip and a grip in one image, combined through Layers.
    t.Add(262, 200, 8, Layers({Frame(styles::ToolbarRaised()), HorizontalGrip(Hex(0xFFFFFF, 0.35))}));
    t.Add(263, 9, 8, Outline(mark));
    t.Add(282, 9, 8, Outline(markHot));
    t.Add(264, 9, 8, Cross(mark, 1.6));
    // Same cross as 264 but red, for the hover state.
    t.Add(281, 9, 8, Cross(Hex(0xFF8A80), 1.6));
    // Pin entries are 12 x 7 and the pushed pin 10 x 12, because Pin is drawn turned a quarter
    // turn and PinPushed upright.
    t.Add(10335, 12, 7, Pictogram(Glyph::Pin, dark));
    t.Add(10336, 10, 12, Pictogram(Glyph::PinPushed, dark));
    t.Add(10337, 12, 7, Pictogram(Glyph::Pin, hot));
    t.Add(10358, 6, 10, Letter("?", mark));
    t.Add(10378, 6, 10, Letter("?", markHot));
    t.Add(10359, 17, 16, Pictogram(Glyph::ExitFullScreen, dark));
    t.Add(10360, 17, 16, Pictogram(Glyph::ExitFullScreen, hot));

    // Quick-link icons.
    const struct {
        int id, width;
        Glyph glyph;
    } links[] = {
        {10341, 18, Glyph::BlankScreen}, {10342, 24, Glyph::CtrlAltDel}, {10343, 19, Glyph::FileTransfer},
        {10344, 18, Glyph::Clipboard},   {10345, 24, Glyph::ColorQuality}, {10346, 18, Glyph::Chat},
        {10347, 18, Glyph::Printer},     {10348, 24, Glyph::FullScreen},   {10349, 18, Glyph::LaserPointer},
        {10350, 18, Glyph::LockKeyboard}, {10351, 20, Glyph::Magnify},     {10352, 24, Glyph::Monitors},
        {10353, 24, Glyph::Resolution},  {10354, 18, Glyph::Options},      {10355, 18, Glyph::TerminalServer},
        {10356, 18, Glyph::Whiteboard},  {10357, 24, Glyph::View},
    };
    // Every quick link is 18 high on the dark palette; only id, width and glyph vary.
    for (const auto& link : links)
        t.Add(link.id, link.width, 18, Pictogram(link.glyph, dark));

    // The second toolbar look: a raised bar of two rows.
    t.Add(10391, 1, 20, Frame(styles::Toolbar()));
    // AddParts places parts by array position, not by id order: 10394 is the 1-wide middle between
    // 10392 and 10393.
    t.AddParts({10392, 10394, 10393}, {12, 1, 12}, 25, styles::ToolbarRaised());
    t.AddParts({10395, 10396, 10397}, {1, 1, 1}, 25, optionsIdle);
    // Index 1 with widths {1, 46, 1} draws only the middle part, 46 wide; the hot and pushed
    // states have no edge pieces of their own.
    t.Add(10398, 46, 25, Part3(optionsHot, {1, 46, 1}, 1));
    t.Add(10399, 46, 25, Part3(optionsPushed, {1, 46, 1}, 1));
    // Margin 3 on 18 x 25: the square is 12 at (3, 6.5).
    t.Add(10400, 18, 25, Pictogram(Glyph::Menu, dark, 3));
    t.Add(10401, 18, 25, Pictogram(Glyph::Menu, hot, 3));
    t.Add(10402, 18, 25, Frame(optionsHot));
    // The chat bar.
    t.AddParts({10403, 10404, 10405}, {13, 1, 13}, 25, styles::ToolbarRaised());
    // A thinner cross than the toolbar's 264 (1.4 against 1.6).
    t.Add(10406, 7, 8, Cross(mark, 1.4));
    t.Add(10407, 19, 25, Pictogram(Glyph::Send, dark, 2));
    t.Add(10408, 19, 25, Pictogram(Glyph::Send, hot, 2));
    // The third toolbar look, 30 pixels high.
    t.AddParts({10505, 10506, 10504}, {1, 46, 1}, 30, optionsIdle);
    t.Add(10507, 46, 30, Part3(optionsHot, {1, 46, 1}, 1));
    t.Add(10508, 46, 30, Part3(optionsPushed, {1, 46, 1}, 1));
    t.Add(10509, 17, 30, Pictogram(Glyph::Menu, dark, 3));
    t.Add(10510, 17, 30, Pictogram(Glyph::Menu, hot, 3));
    // One pixel taller than its 30-high neighbours.
    t.Add(10511, 17, 31, Frame(optionsHot));
    t.Add(10512, 1, 30, Frame(styles::Toolbar()));
    // The slim nubbin.
    t.Add(10513, 27, 3, Layers({Fill(Hex(0x222A32)), HorizontalGrip(Hex(0xFFFFFF, 0.45))}));
    t.Add(10514, 1, 3, Fill(Hex(0x222A32)));
}

// The ribbon under the toolbar: background, groups, feature buttons, highlights.
void AddRibbon(Table& t)
{
    const Palette light = LightBackgroundPalette();
    // A corner keeps two pixels clear of the middle part: the edge columns of the side
    // parts must equal the middle's.
    t.AddParts({276, 277, 278}, {5, 18, 12}, 94, Rounded(styles::Ribbon(), 3));
    // The group box corners use radius 2, inside the ribbon's radius 3.
    t.AddParts({273, 274, 275}, {5, 9, 4}, 86, Rounded(styles::GroupBox(), 2));
    t.Add(216, 1, 1, Fill(Hex(0xFFFFFF, 0.3)));
    t.AddParts({270, 271, 272}, {4, 8, 3}, 66, Rounded(styles::Hover(), 1));
    t.Add(241, 2, 23, EtchedLine());
    t.Add(214, 50, 30, Frame(styles::Hover()));
    // Scroll buttons of the ribbon.
    t.Add(215, 8, 5, Arrow(Direction::Left, Hex(0x3E4A56)));
    t.Add(212, 8, 5, Arrow(Direction::Right, Hex(0x3E4A56)));

    // Each button keeps its own size; Pictogram centres a square of side min(width, height) minus
    // twice the margin, so the 41 x 35 view icon is sized by its height.
    const struct {
        int id, width, height;
        Glyph glyph;
    } buttons[] = {
        {201, 35, 34, Glyph::Options},    {202, 36, 29, Glyph::ColorQuality}, {203, 39, 31, Glyph::CtrlAltDel},
        {222, 41, 35, Glyph::View},       {223, 35, 31, Glyph::Whiteboard},   {224, 31, 31, Glyph::Printer},
        {225, 27, 36, Glyph::Clipboard},  {226, 36, 29, Glyph::Resolution},   {227, 24, 18, Glyph::Network},
        {228, 32, 32, Glyph::Magnify},    {229, 31, 36, Glyph::LaserPointer}, {230, 37, 31, Glyph::FullScreen},
        {231, 29, 35, Glyph::Chat},       {10318, 36, 27, Glyph::Monitors},   {10334, 29, 31, Glyph::TerminalServer},
    };
    for (const auto& button : buttons)
        t.Add(button.id, button.width, button.height, Pictogram(button.glyph, light));
}

// Sub-panels of the toolbar, popup menus, check boxes and sliders.
void AddPanels(Table& t)
{
    const Palette light = LightBackgroundPalette();
    const Rgba ink = Hex(0x3E4A56);
    t.Add(240, 150, 129, Frame(styles::Panel()));
    // A 1-pixel column whose colour changes from top to bottom over 298 rows.
    t.Add(239, 1, 298, VerticalGradient(Hex(0xFFFFFF), Hex(0xE3E8ED)));
    t.Add(10319, 2, 65, VerticalGradient(Hex(0xD6E8FB), Hex(0xB0D0F2)));
    t.Add(218, 7, 4, Arrow(Direction::Down, ink));
    t.Add(10331, 7, 4, Arrow(Direction::Up, ink));
    t.Add(234, 5, 8, Arrow(Direction::Right, ink));
    t.Add(284, 11, 9, Arrow(Direction::Right, ink, 2));
    t.Add(285, 11, 9, Arrow(Direction::Right, Hex(0x1F6FC5), 2));
    t.Add(10388, 8, 20, Arrow(Direction::Left, ink, 1));
    t.Add(10389, 8, 20, Arrow(Direction::Right, ink, 1));
    t.Add(219, 13, 13, CheckBox(true));
    t.Add(220, 13, 13, CheckBox(false));
    t.Add(10320, 19, 19, CheckBox(true));
    t.Add(10321, 19, 19, CheckBox(true, true));
    t.Add(10333, 19, 19, CheckBox(false));
    t.Add(10502, 12, 12, Radio(false));
    t.Add(10503, 12, 12, Radio(true));
    t.Add(268, 11, 9, Pictogram(Glyph::Check, light));
    // line, accent and accent2 all turn grey. Check strokes with accent2, so 269 is the grey
    // check, while 268 and 10316 are the same drawing under two ids.
    Palette greyed = light;
    greyed.line = greyed.accent = greyed.accent2 = Hex(0x9AA3AC);
    t.Add(269, 11, 9, Pictogram(Glyph::Check, greyed));
    t.Add(10316, 11, 9, Pictogram(Glyph::Check, light));

    // The zoom panel's buttons, plain and pushed.
    t.Add(10322, 23, 19, GlyphButton(styles::Button(), Glyph::ActualSize, light, 1));
    t.Add(10323, 23, 19, GlyphButton(styles::Button(), Glyph::ScaleToFit, light, 1));
    t.Add(10324, 23, 19, GlyphButton(styles::Button(), Glyph::ZoomIn, light, 1));
    t.Add(10325, 23, 19, GlyphButton(styles::Button(), Glyph::ZoomOut, light, 1));
    t.Add(10361, 23, 19, GlyphButton(styles::ButtonPushed(), Glyph::ScaleToFit, light, 1));
    t.Add(10362, 23, 19, GlyphButton(styles::ButtonPushed(), Glyph::ActualSize, light, 1));

    // The colour panel: four quality previews (plain, hover, pushed) and the scale.
    const int levels[4] = {2, 4, 8, 0};
    for (int i = 0; i < 4; ++i) {
        t.Add(10326 + i, 47, 48, QualityPreview(levels[i], false, false));
        t.Add(10363 + 2 * i, 47, 48, QualityPreview(levels[i], false, true));
        // This state is two pixels smaller each way than the other two.
        t.Add(10364 + 2 * i, 45, 46, QualityPreview(levels[i], true, false));
    }
    t.Add(10330, 47, 48, Frame(styles::ButtonPushed()));
    // A copy of the track style with radius 6 and across turned off, cut into 12, 1 and 12-wide
    // parts.
    FrameStyle scale = styles::Track();
    scale.radius = 6;
    scale.across = false;
    t.AddParts({10375, 10376, 10377}, {12, 1, 12}, 20, scale);
    t.Add(10371, 54, 18, Frame(styles::Button()));
    t.Add(10372, 54, 18, Frame(styles::ButtonHot()));
    t.Add(10373, 54, 18, Frame(styles::ButtonPushed()));
    FrameStyle disabled{Hex(0xF2F4F6), Hex(0xE3E7EB), Hex(0xB7C0C9), kClear, 3};
    t.Add(10374, 54, 18, Frame(disabled));
    // The same drawing as 10372 under another id.
    t.Add(10390, 54, 18, Frame(styles::ButtonHot()));

    // Sliders and scroll bars: knobs, pointers, tracks, arrow buttons and thumbs.
    t.Add(207, 14, 14, Knob(false));
    t.Add(210, 14, 14, Knob(true));
    t.Add(209, 9, 13, Pointer(Direction::Down, false));
    t.Add(290, 13, 9, Pointer(Direction::Right, false));
    t.Add(211, 9, 2, EtchedLine());
    t.Add(289, 11, 12, Frame(styles::Track()));
    t.Add(291, 17, 21, Frame(styles::Track()));
    t.Add(292, 17, 94, Frame(styles::Track()));
    // The scroll bar's ends: its minimum end (293) on top, its maximum end (294) below.
    t.Add(293, 17, 17, ScrollButton(Direction::Up));
    t.Add(294, 17, 17, ScrollButton(Direction::Down));
    // The scroll bar's five-part thumb, top to bottom: start cap, the slice stretched on
    // both sides of the grip, the grip, end cap.
    t.Add(298, 17, 7, Part3Vertical(styles::Thumb(), {7, 10, 8}, 0));
    t.Add(10301, 17, 10, Part3Vertical(styles::Thumb(), {7, 10, 8}, 1));
    t.Add(10300, 17, 10, Layers({Part3Vertical(styles::Thumb(), {7, 10, 8}, 1), HorizontalGrip(Hex(0x7D8A97))}));
    t.Add(299, 17, 8, Part3Vertical(styles::Thumb(), {7, 10, 8}, 2));
    FrameStyle field{Hex(0xFFFFFF), Hex(0xF4F6F8), Hex(0x8A97A4), kClear, 1};
    t.AddParts({265, 266, 267}, {2, 1, 2}, 24, field);
    t.Add(232, 4, 22, Grip(Hex(0x8A97A4)));
    t.Add(242, 27, 3, EtchedLine());
    // The second colour has a zero second Hex argument.
    t.Add(288, 2, 2, Dots(Hex(0x5E6C79), Hex(0x000000, 0)));
    t.Add(296, 1, 8, VerticalGradient(Hex(0x000000, 0.3), Hex(0x000000, 0)));
}

// The connecting dialog, its status window, message and history windows, tooltips.
void AddDialogs(Table& t)
{
    const Palette light = LightBackgroundPalette();
    t.Add(101, 206, 76, Logo(LogoLook::Tooltip));
    t.Add(237, 14, 14, Pictogram(Glyph::Info, light));
    t.Add(238, 77, 3, VerticalGradient(Hex(0x000000, 0.25), Hex(0x000000, 0)));
    t.Add(235, 22, 22, Pictogram(Glyph::Info, light));
    t.Add(297, 16, 16, Pictogram(Glyph::Close, light, 3));
    t.Add(208, 38, 19, Frame(styles::Button()));
    t.Add(244, 99, 22, Frame(styles::Button()));
    t.Add(245, 60, 22, Frame(styles::ButtonHot()));
    t.Add(256, 108, 43, Frame(styles::Button()));
    t.Add(279, 71, 19, Frame(styles::Button()));
    t.Add(246, 16, 13, Pictogram(Glyph::Pending, light));
    t.Add(247, 16, 13, Pictogram(Glyph::Check, light));
    t.Add(10315, 16, 16, Pictogram(Glyph::Error, light));
    t.Add(257, 6, 11, Arrow(Direction::Right, Hex(0xFFFFFF), 0.5));
    t.Add(287, 8, 10, Arrow(Direction::Down, Hex(0xFFFFFF), 1));
    // Phases 0 to 7 take ids 248 to 255, ending just below the next used id, 256.
    for (int phase = 0; phase < 8; ++phase)
        t.Add(248 + phase, 72, 64, ConnectingFrame(phase));

    const FrameStyle button = Rounded(styles::Button(), 2), buttonHot = Rounded(styles::ButtonHot(), 2);
    // Again the middle id, 10304 here, sits between the edge ids and is 1 wide.
    t.AddParts({10302, 10304, 10303}, {4, 1, 4}, 19, button);
    t.AddParts({10305, 10307, 10306}, {4, 1, 4}, 19, buttonHot);

    // Nine-part background of the connection status window.
    const int statusIds[3][3] = {{10379, 10382, 10385}, {10380, 10383, 10386}, {10381, 10384, 10387}};
    // The column picks the width and the row picks the height, so piece [row][column] is
    // statusColumns[column] x statusRows[row].
    const std::array<int, 3> statusColumns = {170, 207, 19}, statusRows = {46, 144, 31};
    for (int row = 0; row < 3; ++row)
        for (int column = 0; column < 3; ++column) {
            // The bottom middle piece is two pixels narrower than the column above it.
            const int width = statusIds[row][column] == 10384 ? 205 : statusColumns[column];
            t.Add(statusIds[row][column], width, statusRows[row],
                  Part9(styles::StatusWindow(), statusColumns, statusRows, column, row));
        }

    // Two nine-part panels: a light one and a dark one with hover corners.
    const int panelIds[3][3] = {{10515, 10516, 10517}, {10518, 10519, 10520}, {10521, 10522, 10523}};
    // The light panel's rows total 25 + 53 + 13 = 91.
    const std::array<int, 3> panelColumns = {46, 188, 47}, panelRows = {25, 53, 13};
    for (int row = 0; row < 3; ++row)
        for (int column = 0; column < 3; ++column)
            t.Add(panelIds[row][column], panelColumns[column], panelRows[row],
                  Part9(styles::Panel(), panelColumns, panelRows, column, row));
    // The dark panel shares the light panel's columns but has its own rows, 25, 42 and 23.
    const std::array<int, 3> darkRows = {25, 42, 23};
    // Captures panelColumns and darkRows by reference; it is only called within this function.
    const auto dark = [&](int column, int row) {
        return Part9(styles::DarkPanel(), panelColumns, darkRows, column, row);
    };
    // A copy of the dark style with only the two band colours changed, for the hover corners.
    FrameStyle darkHot = styles::DarkPanel();
    darkHot.bandTop = Hex(0x6F8294);
    darkHot.bandBottom = Hex(0x4A5A69);
    t.Add(10533, 46, 25, dark(0, 0));
    t.Add(10536, 188, 25, dark(1, 0));
    // Only this right-column piece is 47 wide; the other right-column pieces are 46 and pass
    // columns {46, 188, 46} so Part9 also sees a 46-wide right column.
    t.Add(10534, 47, 25, dark(2, 0));
    t.Add(10535, 46, 25, Part9(darkHot, panelColumns, darkRows, 0, 0));
    t.Add(10537, 46, 25, Part9(darkHot, {46, 188, 46}, darkRows, 2, 0));
    t.Add(10538, 46, 42, dark(0, 1));
    t.Add(10539, 188, 42, dark(1, 1));
    t.Add(10540, 46, 42, Part9(styles::DarkPanel(), {46, 188, 46}, darkRows, 2, 1));
    t.Add(10541, 46, 23, dark(0, 2));
    t.Add(10542, 188, 23, dark(1, 2));
    t.Add(10543, 46, 23, Part9(styles::DarkPanel(), {46, 188, 46}, darkRows, 2, 2));
    t.Add(10544, 46, 23, Part9(darkHot, panelColumns, darkRows, 0, 2));
    t.Add(10545, 46, 23, Part9(darkHot, {46, 188, 46}, darkRows, 2, 2));

    t.Add(10409, 60, 20, Frame(styles::Button()));
    t.Add(10500, 60, 20, Frame(styles::ButtonHot()));
    t.Add(10501, 60, 20, Frame(styles::ButtonPushed()));
    t.Add(10524, 33, 32, Pictogram(Glyph::Padlock, light));
    t.Add(10525, 9, 9, Cross(Hex(0x3E4A56), 1.5));
    t.Add(10526, 1, 16, VerticalGradient(Hex(0xFFFFFF), Hex(0xD7DDE3)));
    t.Add(10527, 41, 16, Frame(styles::Button()));
    t.Add(10528, 41, 16, Frame(styles::ButtonHot()));
    t.Add(10529, 41, 16, Frame(styles::ButtonPushed()));
    t.Add(10531, 160, 30, Frame(styles::Button()));
    t.Add(10532, 160, 30, Frame(styles::ButtonHot()));
    FrameStyle pushedHot = styles::ButtonPushed();
    // The pushed style with the border colour that the toolbar's hot options style also uses.
    pushedHot.border = Hex(0x3C7FC4);
    t.Add(10546, 26, 26, Frame(styles::ButtonHot()));
    t.Add(10547, 26, 26, Frame(styles::ButtonPushed()));
    t.Add(10548, 26, 26, Frame(pushedHot));
    t.Add(10549, 21, 16, Pictogram(Glyph::Keyboard, light));
    t.Add(10550, 18, 18, Pictogram(Glyph::Chat, light));
    t.Add(10551, 18, 18, Pictogram(Glyph::FileTransfer, light));
}

// The product logo in its sizes.
void AddLogos(Table& t)
{
    t.Add(243, 394, 380, Logo(LogoLook::Splash));
    // The same splash drawing at a second, smaller size.
    t.Add(295, 316, 346, Logo(LogoLook::Splash));
    t.Add(10340, 394, 220, Logo(LogoLook::Banner));
    // The only entry in the table added with AddRgb.
    t.AddRgb(10530, 281, 360, Logo(LogoLook::Dark));
}

}  // namespace

const std::vector<ImageEntry>& BuiltinImageTable()
{
    // Built once, on the first call; C++ makes that initialisation thread-safe. If Take throws for
    // a repeated id, the exception leaves the first call, and a later call tries again.
    static const std::vector<ImageEntry> table = [] {
        Table t;
        AddToolbar(t);
        AddRibbon(t);
        AddPanels(t);
        AddDialogs(t);
        AddLogos(t);
        return t.Take();
    }();
    return table;
}

ImageEntry FullscreenIconEntry()
{
    // Id 0 is outside the table; the RGB flag is set, as AddRgb does.
    return {0, 26, 26, true, Logo(LogoLook::Icon)};
}

}  // namespace artgen
