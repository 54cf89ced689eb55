// _tagRCDORAVIVOPTIONS: the options that the handshake agrees with the host. The
// session thread writes them (the handshake, and packets that withdraw an option while
// the session runs); the toolbar keeps a pointer and reads them on the GUI thread, so
// every field is atomic.
#pragma once

#include <atomic>

struct _tagRCDORAVIVOPTIONS {
    std::atomic<int> supportsoptions{0};  // the page's parameter: option lines are sent
    std::atomic<int> SMALLINITPACKET{0};
    std::atomic<int> REQSCREEN{0};        // the requested screen went with the options
    std::atomic<int> MOUSEWHEEL{0};
    std::atomic<int> CHAT{0};
    std::atomic<int> VIEWONLY{0};         // key and mouse input are dropped
    std::atomic<int> BACKBUFFER{0};       // the screen decoders keep a back buffer
    std::atomic<int> PROGRESSIVECHAN{0};
    std::atomic<int> WANTMOVES{0};
    std::atomic<int> PRINTERFONTS{0};
    std::atomic<int> QUALITYCTRL{0};
    std::atomic<int> QUALITYSCALE{0};
    std::atomic<int> QUALITYDIALUP{0};
    std::atomic<int> DRAWMODE{0};
    std::atomic<int> CONNECTMSGS{0};      // the host's connect messages stay as the title
    std::atomic<int> PRINTEREXT2{0};
    std::atomic<int> RFSDRIVEMAP{0};
    std::atomic<int> MONITOREX{0};
    std::atomic<int> LASERPOINTER{0};
    std::atomic<int> MSGBOX{0};
    std::atomic<int> REMOTEPRINT{0};
    std::atomic<int> PERMISSION{0};

    // Every field back to 0.
    void Reset()
    {
        supportsoptions = 0;
        SMALLINITPACKET = 0;
        REQSCREEN = 0;
        MOUSEWHEEL = 0;
        CHAT = 0;
        VIEWONLY = 0;
        BACKBUFFER = 0;
        PROGRESSIVECHAN = 0;
        WANTMOVES = 0;
        PRINTERFONTS = 0;
        QUALITYCTRL = 0;
        QUALITYSCALE = 0;
        QUALITYDIALUP = 0;
        DRAWMODE = 0;
        CONNECTMSGS = 0;
        PRINTEREXT2 = 0;
        RFSDRIVEMAP = 0;
        MONITOREX = 0;
        LASERPOINTER = 0;
        MSGBOX = 0;
        REMOTEPRINT = 0;
        PERMISSION = 0;
    }
};

static_assert(sizeof(_tagRCDORAVIVOPTIONS) == 22 * sizeof(int), "22 ints, as the toolbar reads them");
