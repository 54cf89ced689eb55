// HostInputRecord: what the host has been told is down, the keys by the low byte of their
// virtual-key code and the three mouse buttons, and which of the user's keys must not
// reach it. Every press the host takes is recorded here, and every release goes to the
// host once, and only for what it holds: a release whose press it never saw sends
// nothing, and what is still down when input is handed back is released then.
//
// The user's keys are named by their X key code (the scan code of a key event), as the
// X server reports which keys are down: a keypad key under NumLock, or a key at its
// Shift or AltGr level, is the same key however its symbol reads. A key event without
// one (a character from an input method) is named by its virtual-key code.
//
// Not locked: the session holds its input lock around every use.
#pragma once

#include <bitset>
#include <cstddef>
#include <vector>

#include "base/cpoint.h"
#include "platform/system/win_types.h"

class HostInputRecord {
public:
    // ---- Keys ----
    // Whether the host holds the key (its press was taken, its release not yet sent).
    bool HostHoldsKey(unsigned vk) const { return m_keyDown[vk & 0xFF]; }
    // Whether the user's press must not reach the host: the key was down before the
    // keyboard came, or went up on the host while the user held it, or its press was
    // dropped. Its presses (auto-repeat included) stay here until it is seen going up.
    bool IsPressHeldBack(unsigned vk, unsigned keyCode) const { return m_heldBack[KeyOf(vk, keyCode)]; }
    // The host took the key's press.
    void KeyPressTaken(unsigned vk, unsigned keyCode);
    // The key's press was dropped: unless the host holds the key already, its
    // auto-repeat and its release are held back too.
    void KeyPressDropped(unsigned vk, unsigned keyCode);
    // The user let the key go: it is no longer held back; true when the host holds it
    // (its release must go, and the host holds it no more).
    bool KeyReleased(unsigned vk, unsigned keyCode);
    // Every key the host holds, now released there: each is held back while the user
    // still holds it. The keys' virtual-key codes.
    std::vector<unsigned> TakeHeldKeys();
    // The keyboard came (back) with these keys down (X key codes): each whose press the
    // host did not see is held back until it goes up; a key held back that is no longer
    // down went up elsewhere, and its next press is the user's own.
    void KeyboardBack(const std::bitset<256>& keyCodesDown);
    // 0x20 Shift, 0x40 Ctrl, 0x80 Alt, from the modifier keys the host holds.
    int Modifiers() const;

    // ---- Buttons (kMouseButtonLeft, Right, Middle) ----
    bool HostHoldsButton(DWORD button) const { return m_buttonDown[ButtonIndex(button)]; }
    void ButtonPressTaken(DWORD button) { m_buttonDown[ButtonIndex(button)] = true; }
    // True when the host holds the button: its release must go (and it is up then).
    bool ButtonReleased(DWORD button);
    // Every button the host holds, now released there.
    std::vector<DWORD> TakeHeldButtons();

    // ---- Pointer ----
    // The last position the host was given, where the hand-back releases its buttons.
    void PointerAt(CPoint point) { m_lastPoint = point; }
    CPoint LastPoint() const { return m_lastPoint; }

private:
    // Key codes 0 to 255, then keys without a key code by their virtual-key code.
    static constexpr size_t kKeyIds = 512;
    static size_t KeyOf(unsigned vk, unsigned keyCode) { return keyCode ? (keyCode & 0xFF) : 256 + (vk & 0xFF); }
    static size_t ButtonIndex(DWORD button);

    std::bitset<256> m_keyDown;
    // The key (KeyOf) whose press the host took for each key it holds.
    unsigned short m_keyOfHeld[256] = {};
    std::bitset<kKeyIds> m_heldBack;
    std::bitset<3> m_buttonDown;
    CPoint m_lastPoint;
};
