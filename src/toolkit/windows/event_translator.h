// Toolkit::EventTranslator, which picks the key presses of a scroll window that are
// commands of the window itself (zoom, scroll steps, grab-scroll) rather than keys for
// its listeners. Its GTK half maps no key to a command: every key reaches the listeners.
// GUI thread only.
#pragma once

namespace Toolkit {

class EventTranslatorPrivate;

class EventTranslator {
public:
    // Codes of translateKeyEvent.
    enum Command : unsigned int {
        kNone = 0,  // the key goes to the listeners
        kZoomIn = 1,
        kZoomOut = 2,
        kScrollUp = 3,
        kScrollDown = 4,
        kScrollLeft = 5,
        kScrollRight = 6,
        kToggleGrabScroll = 7,
    };

    // The one translator, built on first use and destroyed at process exit.
    static EventTranslator* getInstance();
    // The command of an X keysym.
    unsigned int translateKeyEvent(unsigned int keysym);

    ~EventTranslator();
    EventTranslator(const EventTranslator&) = delete;
    EventTranslator& operator=(const EventTranslator&) = delete;

private:
    EventTranslator();
    EventTranslatorPrivate* m_pImpl;
};

}  // namespace Toolkit
