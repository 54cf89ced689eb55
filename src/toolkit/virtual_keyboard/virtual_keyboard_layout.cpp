/*
 * Owns a layout's keys and pictures and deletes them all at destruction. Keys sit in a map by
 * index, and addKey replaces a key in place. Hit testing walks the keys by ascending index, and
 * the mode picks the picture that getBitmap returns.
 */
#include "toolkit/virtual_keyboard/virtual_keyboard_layout.h"

#include "toolkit/bitmap.h"

VirtualKeyboardLayout::~VirtualKeyboardLayout()
{
    delete m_pNormal;
    delete m_pShift;
    delete m_pAltGr;
    for (auto& entry : m_keys)
        delete entry.second;
}

void VirtualKeyboardLayout::addKey(int index, int x, int y, int width, int height, int keyCode, bool sticky)
{
    VirtualKey*& slot = m_keys[index];
    // Deleting the old key keeps one owned key per index; a new index arrives null.
    delete slot;
    slot = new VirtualKey(x, y, width, height, keyCode, sticky);
}

VirtualKey* VirtualKeyboardLayout::getKey(int index)
{
    return m_keys[index];
}

int VirtualKeyboardLayout::getKeyCode(int index) const
{
    auto found = m_keys.find(index);
    return found != m_keys.end() && found->second ? found->second->getKeyCode() : -1;
}

int VirtualKeyboardLayout::getIndex(int x, int y) const
{
    for (const auto& [index, key] : m_keys) {
        // The bounds are strict: a key at x 10 with width 40 takes only x 11 to 49, so a click on
        // its edge finds no key.
        if (key && key->getX() < x && x < key->getX() + key->getWidth() && key->getY() < y &&
            y < key->getY() + key->getHeight())
            return index;
    }
    return -1;
}

void VirtualKeyboardLayout::setNormalBitmap(Toolkit::Bitmap* bitmap)
{
    // The check keeps re-setting the same picture from deleting it.
    if (bitmap != m_pNormal)
        delete m_pNormal;
    m_pNormal = bitmap;
}

void VirtualKeyboardLayout::setShiftBitmap(Toolkit::Bitmap* bitmap)
{
    if (bitmap != m_pShift)
        delete m_pShift;
    m_pShift = bitmap;
}

void VirtualKeyboardLayout::setAltGrBitmap(Toolkit::Bitmap* bitmap)
{
    if (bitmap != m_pAltGr)
        delete m_pAltGr;
    m_pAltGr = bitmap;
}

Toolkit::Bitmap* VirtualKeyboardLayout::getBitmap() const
{
    switch (m_mode) {
    case NORMAL: return m_pNormal;
    case SHIFT: return m_pShift;
    case ALTGR: return m_pAltGr;
    default: return nullptr;
    }
}
