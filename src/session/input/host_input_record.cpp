/*
 * Records which keys and mouse buttons the host holds, and which of the user's keys are held back
 * from it. Held keys are indexed by the low byte of the virtual-key code. Each one remembers the
 * key id its press came under: the X key code, or 256 plus the virtual key when there is no key
 * code. The 512-bit held-back set uses those same ids. KeyPressTaken and KeyReleased pair each
 * press with one release. TakeHeldKeys and KeyboardBack rebuild the held-back set when input
 * changes hands.
 */
#include "session/input/host_input_record.h"

#include "session/input/mouse_packet_sender.h"

void HostInputRecord::KeyPressTaken(unsigned vk, unsigned keyCode)
{
    m_keyDown[vk & 0xFF] = true;
    // KeyOf stays below 512, so the id fits the unsigned short; TakeHeldKeys and KeyboardBack read
    // it back.
    m_keyOfHeld[vk & 0xFF] = static_cast<unsigned short>(KeyOf(vk, keyCode));
}

void HostInputRecord::KeyPressDropped(unsigned vk, unsigned keyCode)
{
    // A key the host already holds is not marked, since its release must still reach the host.
    if (!HostHoldsKey(vk))
        m_heldBack[KeyOf(vk, keyCode)] = true;
}

bool HostInputRecord::KeyReleased(unsigned vk, unsigned keyCode)
{
    // Cleared before the check: the user's key is up either way, so its next press is the user's
    // own.
    m_heldBack[KeyOf(vk, keyCode)] = false;
    if (!HostHoldsKey(vk))
        return false;
    m_keyDown[vk & 0xFF] = false;
    return true;
}

std::vector<unsigned> HostInputRecord::TakeHeldKeys()
{
    std::vector<unsigned> held;
    for (unsigned vk = 0; vk < 256; ++vk) {
        if (!m_keyDown[vk])
            continue;
        held.push_back(vk);
        // The host has just been told the key is up, so the press it saw is marked held back while
        // the user may still be holding the key.
        m_heldBack[m_keyOfHeld[vk]] = true;
    }
    m_keyDown.reset();
    return held;
}

void HostInputRecord::KeyboardBack(const std::bitset<256>& keyCodesDown)
{
    std::bitset<kKeyIds> heldByHost;
    // Ids the host holds are gathered first, because the held-back set is rebuilt from nothing
    // below.
    for (unsigned vk = 0; vk < 256; ++vk) {
        if (m_keyDown[vk])
            heldByHost[m_keyOfHeld[vk]] = true;
    }
    m_heldBack.reset();
    for (size_t code = 0; code < 256; ++code) {
        // Example: key code 38 is down and the host holds it, so it stays unmarked; code 50 is
        // down but the host never saw its press, so it is held back.
        if (keyCodesDown[code] && !heldByHost[code])
            m_heldBack[code] = true;
    }
}

int HostInputRecord::Modifiers() const
{
    int modifiers = 0;
    if (m_keyDown[0xA0] || m_keyDown[0xA1] || m_keyDown[0x10])
        modifiers |= 0x20;
    if (m_keyDown[0xA2] || m_keyDown[0xA3] || m_keyDown[0x11])
        modifiers |= 0x40;
    if (m_keyDown[0xA4] || m_keyDown[0xA5] || m_keyDown[0x12])
        modifiers |= 0x80;
    return modifiers;
}

size_t HostInputRecord::ButtonIndex(DWORD button)
{
    switch (button) {
    case kMouseButtonRight:
        return 1;
    case kMouseButtonMiddle:
        return 2;
    default:
        // Left and any unrecognised value share index 0.
        return 0;
    }
}

bool HostInputRecord::ButtonReleased(DWORD button)
{
    if (!HostHoldsButton(button))
        return false;
    m_buttonDown[ButtonIndex(button)] = false;
    return true;
}

std::vector<DWORD> HostInputRecord::TakeHeldButtons()
{
    std::vector<DWORD> held;
    for (DWORD button : {kMouseButtonLeft, kMouseButtonRight, kMouseButtonMiddle}) {
        if (HostHoldsButton(button))
            held.push_back(button);
    }
    m_buttonDown.reset();
    return held;
}
