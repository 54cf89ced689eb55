/*
 * Tracks held Ctrl and Alt keys so that releasing one while the other is still down can be
 * detected.
 */
#include "session/input/ctrl_alt_flags.h"

int CtrlAltFlags::IsCtrlAltUp(unsigned vk, int down)
{
    const bool ctrl = IsCtrlKey(vk);
    const bool alt = IsAltKey(vk);
    if (down) {
        if (ctrl)
            m_bCtrlDown = 1;
        else if (alt)
            m_bAltDown = 1;
        else
            Clear();
        return 0;
    }
    if (ctrl) {
        m_bCtrlDown = 0;
        // With Ctrl down, Alt down, then Ctrl up, this returns 1; the Alt release that follows
        // finds Ctrl cleared and returns 0.
        return m_bAltDown.load() ? 1 : 0;
    }
    if (alt) {
        m_bAltDown = 0;
        return m_bCtrlDown.load() ? 1 : 0;
    }
    Clear();
    return 0;
}

void CtrlAltFlags::Clear()
{
    m_bCtrlDown = 0;
    m_bAltDown = 0;
}
