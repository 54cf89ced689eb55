// The on-screen keyboard's keys and layouts. A VirtualKey is a rectangle of the
// keyboard's 800 x 200 picture with the virtual-key code it sends; a layout holds its
// keys by index and its three pictures (normal, shift, AltGr), one shown per mode.
#pragma once

#include <map>

namespace Toolkit {
class Bitmap;
}

class VirtualKey {
public:
    VirtualKey(int x, int y, int width, int height, int keyCode, bool sticky)
        : m_x(x), m_y(y), m_width(width), m_height(height), m_keyCode(keyCode), m_sticky(sticky)
    {
    }

    int getX() const { return m_x; }
    int getY() const { return m_y; }
    int getWidth() const { return m_width; }
    int getHeight() const { return m_height; }
    int getKeyCode() const { return m_keyCode; }
    // Shift, Ctrl and Alt: held until the next key that is not sticky has been sent.
    bool isSticky() const { return m_sticky; }

private:
    int m_x, m_y, m_width, m_height;
    int m_keyCode;
    bool m_sticky;
};

class VirtualKeyboardLayout {
public:
    enum Mode { NORMAL = 0, SHIFT = 1, ALTGR = 2 };

    VirtualKeyboardLayout() = default;
    // Deletes the pictures and the keys.
    ~VirtualKeyboardLayout();
    VirtualKeyboardLayout(const VirtualKeyboardLayout&) = delete;
    VirtualKeyboardLayout& operator=(const VirtualKeyboardLayout&) = delete;

    // Stores a new key under the index (replacing one already there).
    void addKey(int index, int x, int y, int width, int height, int keyCode, bool sticky);
    // The key under the index; an absent index is entered without a key and null returned.
    VirtualKey* getKey(int index);
    // The key's code, or -1 when there is no key under the index (nothing is entered).
    int getKeyCode(int index) const;
    // The first key, by ascending index, that has (x, y) strictly inside it; -1 for none.
    int getIndex(int x, int y) const;

    // Each takes the picture over and deletes the one it held.
    void setNormalBitmap(Toolkit::Bitmap* bitmap);
    void setShiftBitmap(Toolkit::Bitmap* bitmap);
    void setAltGrBitmap(Toolkit::Bitmap* bitmap);
    Toolkit::Bitmap* getNormalBitmap() const { return m_pNormal; }
    Toolkit::Bitmap* getShiftBitmap() const { return m_pShift; }
    Toolkit::Bitmap* getAltGrBitmap() const { return m_pAltGr; }
    // The picture of the current mode (null when it has none).
    Toolkit::Bitmap* getBitmap() const;
    Mode getMode() const { return m_mode; }
    void setMode(Mode mode) { m_mode = mode; }

private:
    Toolkit::Bitmap* m_pNormal = nullptr;
    Toolkit::Bitmap* m_pShift = nullptr;
    Toolkit::Bitmap* m_pAltGr = nullptr;
    Mode m_mode = NORMAL;
    std::map<int, VirtualKey*> m_keys;
};
