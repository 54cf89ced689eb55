// The controller's Ctrl-Alt recognition: two flags that follow every key event, so that
// the release of Ctrl while Alt is held, or of Alt while Ctrl is held, with no other key
// in between, hands the keyboard back to the local desktop. Keys come from the GUI
// thread; Clear may come from any thread (a session that loses the focus as it ends).
#pragma once

#include <atomic>

class CtrlAltFlags {
public:
    // A press of a Ctrl key (0x11, 0xA2, 0xA3) sets the Ctrl flag, of an Alt key (0x12,
    // 0xA4, 0xA5) the Alt flag, of any other key clears both; a press returns 0. A
    // release of a Ctrl key clears the Ctrl flag and returns 1 when the Alt flag is set;
    // of an Alt key, the same the other way round; of any other key clears both, 0.
    int IsCtrlAltUp(unsigned vk, int down);
    void Clear();

    static bool IsCtrlKey(unsigned vk) { return vk == 0x11 || vk == 0xA2 || vk == 0xA3; }
    static bool IsAltKey(unsigned vk) { return vk == 0x12 || vk == 0xA4 || vk == 0xA5; }

private:
    std::atomic<unsigned char> m_bCtrlDown{0};
    std::atomic<unsigned char> m_bAltDown{0};
};
