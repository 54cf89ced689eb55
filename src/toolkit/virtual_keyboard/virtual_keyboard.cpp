/*
 * Runs the on-screen keyboard. Resize, paint and click messages arrive as listener callbacks, and
 * clicks are scaled by the ratio into picture coordinates. A click is matched to a key of the
 * active layout and sent to the registered listeners as a key down and key up. Sticky keys collect
 * in m_held until a non-sticky key or a miss releases them. m_highlighted lists the keys to paint
 * over, and the timer clears it.
 */
#include "toolkit/virtual_keyboard/virtual_keyboard.h"

#include <algorithm>
#include <cmath>
#include <climits>

#include "toolkit/bitmap.h"
#include "toolkit/gtk/window_private.h"
#include "toolkit/log.h"
#include "toolkit/windows/main_window.h"
#include "toolkit/virtual_keyboard/virtual_keyboard_pictures.h"
#include "toolkit/virtual_keyboard/virtual_keyboard_us.h"

// The strip leaves this many pixels free on each side, so it spans the main window width minus 2 x
// border.
int VirtualKeyboard::border = 25;

namespace {

constexpr int kVkShift = 16;
constexpr unsigned int kHighlightMs = 100;
// What a layout without a picture for its mode shows.
constexpr Toolkit::Color kBackground{0, 0xD4, 0xD0, 0xC8};

}  // namespace

VirtualKeyboard::VirtualKeyboard(Toolkit::MainWindow* mainWindow)
    : m_pMainWindow(mainWindow), m_window(new Toolkit::WindowPrivate(nullptr))
{
    TK_TRACE();
    m_pMainWindow->registerListener(this, false);
    m_pMainWindow->addWindow(&m_window);
    m_window.create(0, 0, getWidth(), getHeight(), false, false);
    // This first placement keeps the picture's aspect ratio against the main window's width;
    // onResizeMainWindow later places the strip inside the border.
    m_window.move(0, m_pMainWindow->getHeight() - m_pMainWindow->getWidth() * getHeight() / getWidth(), getWidth(),
                  getHeight());
    loadLayouts();
    m_window.registerListener(this, false);
    // hide leaves m_bVisible false, so the first toggle shows the keyboard.
    hide();
    // m_layouts is ordered by name, so the alphabetically first layout becomes active; after
    // loadLayouts that is "us".
    if (!m_layouts.empty())
        switchToLayout(m_layouts.begin()->first.c_str());
    m_pTimer = new Toolkit::Timer(this, nullptr);
}

VirtualKeyboard::~VirtualKeyboard()
{
    TK_TRACE();
    // The main window keeps plain pointers to its listeners.
    if (m_pMainWindow)
        m_pMainWindow->removeListener(this);
    m_listeners.clear();
    for (auto& entry : m_layouts)
        delete entry.second;
    m_layouts.clear();
    // The timer goes before the window is destroyed, and its destructor cancels, so onTimeout
    // never runs during teardown.
    delete m_pTimer;
    m_pTimer = nullptr;
    m_window.removeListener(this);
    m_window.destroy();
}

void VirtualKeyboard::show()
{
    m_window.show();
    m_bVisible = true;
}

void VirtualKeyboard::hide()
{
    m_window.hide();
    m_bVisible = false;
}

void VirtualKeyboard::toggle()
{
    if (m_bVisible)
        hide();
    else
        show();
}

void VirtualKeyboard::registerListener(VirtualKeyboardListener* listener)
{
    m_listeners.push_back(listener);
}

void VirtualKeyboard::removeListener(VirtualKeyboardListener* listener)
{
    auto found = std::find(m_listeners.begin(), m_listeners.end(), listener);
    if (found != m_listeners.end())
        m_listeners.erase(found);
}

VirtualKeyboardLayout* VirtualKeyboard::getLayout(const char* name)
{
    // operator[] enters the name on first use, so any name yields a layout. A null name is stored
    // as "", and a new layout starts empty and is owned until destruction.
    VirtualKeyboardLayout*& layout = m_layouts[name ? name : ""];
    if (!layout)
        layout = new VirtualKeyboardLayout();
    return layout;
}

VirtualKeyboardLayout* VirtualKeyboard::getActiveLayout()
{
    return getLayout(m_activeLayout.c_str());
}

VirtualKeyboardLayout* VirtualKeyboard::switchToLayout(const char* name)
{
    // An unknown name is accepted; getActiveLayout then creates it empty, and onPaint fills it
    // with kBackground.
    m_activeLayout = name ? name : "";
    m_window.redraw();
    return getActiveLayout();
}

std::vector<std::string> VirtualKeyboard::getLayoutList() const
{
    std::vector<std::string> names;
    for (const auto& entry : m_layouts)
        names.push_back(entry.first);
    return names;
}

int VirtualKeyboard::getWidth() const
{
    return Toolkit::kVirtualKeyboardWidth;
}

int VirtualKeyboard::getHeight() const
{
    return Toolkit::kVirtualKeyboardHeight;
}

double VirtualKeyboard::getRatio() const
{
    const int width = m_pMainWindow ? m_pMainWindow->getWidth() : 0;
    // For example, with border 25 and getWidth() 800, a main window 850 wide gives (850 - 50) /
    // 800 = 1.0. With no main window the width is taken as 0, and the ratio goes below zero.
    return static_cast<double>(width - 2 * border) / getWidth();
}

int VirtualKeyboard::toScreenCoordinate(int v) const
{
    return static_cast<int>(v * getRatio());
}

int VirtualKeyboard::toBitmapCoordinate(int v) const
{
    const double ratio = getRatio();
    // This guards the division. The clamp keeps a tiny ratio from pushing the quotient outside int
    // before the cast.
    if (ratio <= 0)
        return 0;
    return static_cast<int>(std::clamp(v / ratio, double{INT_MIN}, double{INT_MAX}));
}

void VirtualKeyboard::loadLayouts()
{
    VirtualKeyboardLayout* us = getLayout("us");
    // Every key shares kVirtualKeyHeight; the table supplies index, position, width, code and
    // stickiness.
    for (const Toolkit::VirtualKeySpec& key : Toolkit::kUsLayoutKeys)
        us->addKey(key.index, key.x, key.y, key.width, Toolkit::kVirtualKeyHeight, key.code, key.sticky);
    // The layout takes ownership of each Bitmap. Pictures 0, 1 and 2 serve modes NORMAL, SHIFT and
    // ALTGR through getBitmap.
    us->setNormalBitmap(new Toolkit::Bitmap(Toolkit::virtualKeyboardPicture(0)));
    us->setShiftBitmap(new Toolkit::Bitmap(Toolkit::virtualKeyboardPicture(1)));
    us->setAltGrBitmap(new Toolkit::Bitmap(Toolkit::virtualKeyboardPicture(2)));
}

void VirtualKeyboard::redrawHighlightedButtons()
{
    VirtualKeyboardLayout* layout = getActiveLayout();
    for (int index : m_highlighted) {
        // getKey enters an unknown index with a null key, which is skipped here.
        VirtualKey* key = layout->getKey(index);
        if (!key)
            continue;
        const Toolkit::Rect area{toScreenCoordinate(key->getX()), toScreenCoordinate(key->getY()),
                                 toScreenCoordinate(key->getX() + key->getWidth()),
                                 toScreenCoordinate(key->getY() + key->getHeight())};
        m_window.update(&area);
    }
}

bool VirtualKeyboard::onResizeMainWindow(int, int, int width, int height, bool)
{
    // For example, if getWidth() is 800 and getHeight() is 200, a window 1050 wide gives a strip
    // of 200 x 1000 / 800 = 250 pixels, placed at y = height - 275.
    const int strip = getHeight() * (width - 2 * border) / getWidth();
    TK_LOG("%d %d %d %d\n", border, height - strip - border, width - 2 * border, strip);
    m_window.move(border, height - strip - border, width - 2 * border, strip);
    m_window.redraw();
    return true;
}

bool VirtualKeyboard::onPaint(Toolkit::Rect* area)
{
    if (!area || getRatio() <= 0)
        return true;
    // The source rectangle is in picture pixels and the destination in screen pixels. At ratio 2,
    // an area 100 wide at left 40 reads 50 picture pixels from x 20.
    int sx = toBitmapCoordinate(area->left), sy = toBitmapCoordinate(area->top);
    int sw = toBitmapCoordinate(area->right - area->left), sh = toBitmapCoordinate(area->bottom - area->top);
    int dw = area->right - area->left, dh = area->bottom - area->top;
    // An area wider than the scaled picture is cut to the whole picture, and the picture is
    // stretched over the full strip width.
    if (sw > getWidth()) {
        sw = getWidth();
        dw = (m_pMainWindow ? m_pMainWindow->getWidth() : 0) - 2 * border;
    }
    if (sh > getHeight()) {
        sh = getHeight();
        dh = toScreenCoordinate(getHeight());
    }
    TK_LOG("%d %d %d %d -> %d %d %d %d\n", sx, sy, sw, sh, area->left, area->top, area->right - area->left,
           area->bottom - area->top);
    VirtualKeyboardLayout* layout = getActiveLayout();
    if (Toolkit::Bitmap* picture = layout->getBitmap())
        m_window.stretchBlit(area->left, area->top, dw, dh, sx, sy, sw, sh, picture);
    else
        m_window.fillRectangle(area->left, area->top, dw, dh, kBackground);
    // Highlights are drawn after the picture so they lie on top of it.
    for (int index : m_highlighted) {
        if (VirtualKey* key = layout->getKey(index))
            m_window.highlightArea(toScreenCoordinate(key->getX()), toScreenCoordinate(key->getY()),
                                   toScreenCoordinate(key->getWidth()), toScreenCoordinate(key->getHeight()));
    }
    return true;
}

void VirtualKeyboard::releaseKeys(int code)
{
    VirtualKeyboardLayout* layout = getActiveLayout();
    // Each listener receives the clicked key's release before the releases of the sticky keys it
    // was combined with.
    for (VirtualKeyboardListener* listener : m_listeners) {
        if (code != -1) {
            // Keys clicked here may spell a password: the log names no key.
            TK_LOG("sending keycode\n");
            listener->onVirtualKeyUp(code);
        }
        for (int index : m_held) {
            const int heldCode = layout->getKeyCode(index);
            TK_LOG("sending keycode\n");
            listener->onVirtualKeyUp(heldCode);
        }
    }
    // Clearing waits until every listener has received the held keys.
    m_held.clear();
}

void VirtualKeyboard::setMode(VirtualKeyboardLayout::Mode mode)
{
    VirtualKeyboardLayout* layout = getActiveLayout();
    // An unchanged mode skips the full redraw.
    if (layout->getMode() == mode)
        return;
    layout->setMode(mode);
    m_window.redraw();
}

bool VirtualKeyboard::onMouseButtonDown(int x, int y, DWORD)
{
    const double ratio = getRatio();
    if (ratio <= 0)
        return true;
    const int bx = toBitmapCoordinate(x), by = toBitmapCoordinate(y);
    TK_LOG("%d %d (%f) %d %d\n", x, y, ratio, bx, by);
    VirtualKeyboardLayout* layout = getActiveLayout();
    const int index = layout->getIndex(bx, by);
    const int code = layout->getKeyCode(index);
    // A click beside every key, or on a key's edge, drops all highlights and held keys. Redrawing
    // before clearing queues repaints that then find the set empty and paint the keys plain.
    if (code == -1) {
        redrawHighlightedButtons();
        releaseKeys(-1);
        m_highlighted.clear();
        setMode(VirtualKeyboardLayout::NORMAL);
        return true;
    }
    // code is not -1 here, so a key exists under index.
    const bool sticky = layout->getKey(index)->isSticky();
    // Every listener receives the down before any up is sent.
    for (VirtualKeyboardListener* listener : m_listeners) {
        TK_LOG("sending keycode\n");
        listener->onVirtualKeyDown(code);
    }
    if (!sticky) {
        releaseKeys(code);
        setMode(VirtualKeyboardLayout::NORMAL);
    } else {
        m_held.insert(index);
    }
    // This is checked after the branch, so a Shift press ends in SHIFT mode whichever branch ran.
    if (code == kVkShift)
        setMode(VirtualKeyboardLayout::SHIFT);
    m_highlighted.insert(index);
    redrawHighlightedButtons();
    // Only non-sticky keys arm the timer. A sticky key's highlight lasts until the next expiry or
    // miss, and re-arming replaces a pending expiry.
    if (!sticky)
        m_pTimer->setTimer(kHighlightMs);
    return true;
}

bool VirtualKeyboard::onDestroyMainWindow()
{
    // From now on the ratio uses width 0, and the destructor skips removeListener.
    m_pMainWindow = nullptr;
    return true;
}

void VirtualKeyboard::onTimeout(void*)
{
    // This repaints as the miss at 547 does, and it clears sticky highlights along with the rest.
    redrawHighlightedButtons();
    m_highlighted.clear();
}
