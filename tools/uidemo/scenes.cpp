/*
 * Holds the table of subcommands: main picks the entry whose name equals its first argument, sizes
 * the host's container from its width and height, and calls its builder. The usage message lists
 * the entries in this same order.
 */
#include "scenes.h"

namespace uidemo {

// Returns a view of a function-local static array, so the span stays valid for the whole run and
// the array is built only once.
std::span<const Scene> Scenes()
{
    // Names must stay distinct: main's search does not stop at a match, so of two equal names the
    // later entry would win. Usage pads each name to 12 columns.
    static const Scene scenes[] = {
        {"buttons", "layouts 0-8, the presets in their states, a radio pair, a drop-down, a disabled row, a check box",
         820, 330, BuildButtonsScene},
        {"dialog",
         "the connecting dialog: --state 0-3 its page (default 1), --machine NAME, --details its details open "
         "(commands: state, show, details, write, mark, status)",
         720, 640, BuildDialogScene},
        {"draw", "text flags, framed rectangles and every image kind in colour and grey at alpha 255 and 128",
         1000, 740, BuildDrawScene},
        {"windows", "a child window, a popup above it, a right-anchored and a sliding popup, with their events", 700,
         500, BuildWindowsScene},
        {"labels",
         "static texts, the computer name and their tooltips, progress items, a group, wrapping columns, the busy "
         "animation, a level control, a read-only and an editable text view",
         760, 510, BuildLabelsScene},
        {"lists", "sliders and a list box of 20 entries with separators (command: scroll N)", 600, 380,
         BuildListsScene},
        {"yesno", "the yes/no question, answered from the main loop (commands: ask, drop)", 300, 200,
         BuildYesNoScene},
        {"toolbar", "the session toolbar from its skin: --skin 0 a child window, --skin 2 the full-screen popup",
         900, 120, BuildToolbarScene},
        {"notify",
         "the host's notifications: --kind text (the default), box1, box4, idle or history (commands: text, box, "
         "close, idle, history, fullscreen)",
         720, 520, BuildNotifyScene},
        {"handler",
         "the toolbar as its handler builds it: --mode 1 windowed, --mode 2 full screen, --width W (commands: open "
         "ribbon|qlmenu|color|resolution|zoom|network|monitors|sessions)",
         900, 120, BuildHandlerScene},
        {"nubbin", "the full-screen toolbar's nubbin at the top centre of the screen, with its events", 1280, 120,
         BuildNubbinScene},
    };
    // The span takes its length, eleven, from the array's type, so adding an entry needs no other
    // change here.
    return scenes;
}

}  // namespace uidemo
