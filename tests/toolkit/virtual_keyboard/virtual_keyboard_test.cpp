// The on-screen keyboard: its "us" layout, the keys its clicks send (sticky Shift, Ctrl
// and Alt), the 100 ms highlight, the scale of narrow main windows, and the three
// pictures that the art generator draws from the same key table.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "toolkit/bitmap.h"
#include "toolkit/virtual_keyboard/virtual_keyboard.h"
#include "toolkit/virtual_keyboard/virtual_keyboard_pictures.h"
#include "toolkit/virtual_keyboard/virtual_keyboard_us.h"
#include "../window_test_support.h"

namespace {

using toolkit_test::MainWindowHost;
using Strings = std::vector<std::string>;

class RecordingKeys : public VirtualKeyboardListener {
public:
    void onVirtualKeyDown(int code) override { events.push_back("down " + std::to_string(code)); }
    void onVirtualKeyUp(int code) override { events.push_back("up " + std::to_string(code)); }
    Strings events;
};

// A keyboard in a main window of that width, with a recording listener.
struct KeyboardHost {
    explicit KeyboardHost(int width) : host(width, 300), keyboard(std::make_unique<VirtualKeyboard>(&host.mainWindow))
    {
        keyboard->registerListener(&keys);
    }
    // A click at the centre of the key, in window pixels (ratio 1).
    void Click(int index)
    {
        const VirtualKey* key = keyboard->getActiveLayout()->getKey(index);
        keyboard->onMouseButtonDown(key->getX() + key->getWidth() / 2, key->getY() + key->getHeight() / 2, 1);
    }
    VirtualKeyboardLayout::Mode Mode() { return keyboard->getActiveLayout()->getMode(); }

    MainWindowHost host;
    RecordingKeys keys;
    std::unique_ptr<VirtualKeyboard> keyboard;
};

TEST(VirtualKeyboard, TheUsLayoutHoldsTheKeyTable)
{
    KeyboardHost kb(850);
    EXPECT_EQ(kb.keyboard->getLayoutList(), Strings({"us"}));
    EXPECT_FALSE(kb.keyboard->isVisible());
    EXPECT_DOUBLE_EQ(kb.keyboard->getRatio(), 1.0);
    VirtualKeyboardLayout* us = kb.keyboard->getActiveLayout();
    EXPECT_EQ(us, kb.keyboard->getLayout("us"));
    int keys = 0;
    for (int index = 0; index <= 110; ++index)
        keys += us->getKeyCode(index) != -1;
    EXPECT_EQ(keys, 87);
    EXPECT_EQ(us->getKeyCode(94), 32);
    EXPECT_EQ(us->getKey(94)->getWidth(), 332);
    EXPECT_TRUE(us->getKey(95)->isSticky());
    // A gap: no code, and getKey enters it without a key (which clicks then skip).
    EXPECT_EQ(us->getKeyCode(17), -1);
    EXPECT_EQ(us->getKey(17), nullptr);
    EXPECT_EQ(us->getIndex(10, 10), 1);
    EXPECT_EQ(us->getIndex(45, 50), -1);  // the border of keys 19 and 20
    ASSERT_NE(us->getNormalBitmap(), nullptr);
    ASSERT_NE(us->getShiftBitmap(), nullptr);
    ASSERT_NE(us->getAltGrBitmap(), nullptr);
    EXPECT_EQ(us->getBitmap(), us->getNormalBitmap());

    // An unknown layout is made empty; it has no picture to paint.
    VirtualKeyboardLayout* other = kb.keyboard->switchToLayout("xx");
    EXPECT_EQ(other->getKeyCode(1), -1);
    EXPECT_EQ(other->getBitmap(), nullptr);
    EXPECT_EQ(kb.keyboard->getLayoutList(), Strings({"us", "xx"}));
    Toolkit::Rect all{0, 0, 800, 200};
    EXPECT_TRUE(kb.keyboard->onPaint(&all));
    kb.keyboard->toggle();
    EXPECT_TRUE(kb.keyboard->isVisible());
}

TEST(VirtualKeyboard, StickyKeysAreHeldUntilTheNextKey)
{
    struct Case {
        const char* name;
        std::vector<int> clicks;
        Strings events;
    };
    const Case cases[] = {
        {"Shift, A", {73, 56}, {"down 16", "down 65", "up 65", "up 16"}},
        {"Ctrl, Alt, Delete", {91, 93, 51}, {"down 17", "down 164", "down 46", "up 46", "up 17", "up 164"}},
        {"a plain key", {41}, {"down 82", "up 82"}},
        {"Shift twice", {73, 73, 20}, {"down 16", "down 16", "down 49", "up 49", "up 16"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        KeyboardHost kb(850);
        for (int index : c.clicks)
            kb.Click(index);
        EXPECT_EQ(kb.keys.events, c.events);
        EXPECT_EQ(kb.Mode(), VirtualKeyboardLayout::NORMAL);
    }
}

TEST(VirtualKeyboard, ShiftShowsTheShiftPictureAndKeysStayHighlightedFor100ms)
{
    KeyboardHost kb(850);
    kb.Click(73);
    EXPECT_EQ(kb.Mode(), VirtualKeyboardLayout::SHIFT);
    EXPECT_EQ(kb.keyboard->getActiveLayout()->getBitmap(), kb.keyboard->getActiveLayout()->getShiftBitmap());
    kb.Click(56);
    EXPECT_EQ(kb.Mode(), VirtualKeyboardLayout::NORMAL);
    EXPECT_EQ(kb.keyboard->highlighted(), (std::set<int>{56, 73}));
    toolkit_test::Settle(400);
    EXPECT_TRUE(kb.keyboard->highlighted().empty());
}

TEST(VirtualKeyboard, AClickBesideEveryKeyReleasesTheHeldKeys)
{
    KeyboardHost kb(850);
    kb.Click(73);
    kb.Click(91);
    kb.keyboard->onMouseButtonDown(45, 50, 1);
    EXPECT_EQ(kb.keys.events, Strings({"down 16", "down 17", "up 16", "up 17"}));
    EXPECT_TRUE(kb.keyboard->highlighted().empty());
    EXPECT_EQ(kb.Mode(), VirtualKeyboardLayout::NORMAL);
    // A listener removed hears nothing more.
    kb.keyboard->removeListener(&kb.keys);
    kb.Click(41);
    EXPECT_EQ(kb.keys.events.size(), 4u);
}

TEST(VirtualKeyboard, ClicksScaleWithTheMainWindowAndStopWhenItIsTooNarrow)
{
    {
        KeyboardHost kb(450);
        EXPECT_DOUBLE_EQ(kb.keyboard->getRatio(), 0.5);
        kb.keyboard->onMouseButtonDown(110, 40, 1);  // picture (220, 80): key 41
        EXPECT_EQ(kb.keys.events, Strings({"down 82", "up 82"}));
        kb.keyboard->onMouseButtonDown(100, 40, 1);  // picture (200, 80): its left edge
        EXPECT_EQ(kb.keys.events.size(), 2u);
    }
    KeyboardHost kb(50);
    EXPECT_LE(kb.keyboard->getRatio(), 0);
    kb.keyboard->onMouseButtonDown(10, 10, 1);
    Toolkit::Rect area{0, 0, 30, 30};
    EXPECT_TRUE(kb.keyboard->onPaint(&area));
    EXPECT_TRUE(kb.keys.events.empty());
    EXPECT_TRUE(kb.keyboard->highlighted().empty());
}

TEST(VirtualKeyboard, ARealClickOnTheShownStripSendsItsKey)
{
    KeyboardHost kb(850);
    kb.keyboard->show();
    // The strip: 25 pixels in, 25 above the bottom, at ratio 1 (800 x 200 at (25, 75)).
    kb.keyboard->onResizeMainWindow(0, 0, 850, 300, false);
    toolkit_test::Settle(300);
    ASSERT_TRUE(kb.keyboard->isVisible());
    // Key 41 ('R') has its centre at picture (222, 83); the browser area is at the origin.
    ASSERT_EQ(toolkit_test::Xdotool({"mousemove", "247", "158", "click", "1"}), 0);
    ASSERT_TRUE(km_test::RunLoopUntil([&] { return kb.keys.events.size() >= 2; }));
    EXPECT_EQ(kb.keys.events, Strings({"down 82", "up 82"}));
}

TEST(VirtualKeyboard, TheMainWindowOutlivesAKeyboardItNoLongerCalls)
{
    MainWindowHost host(850, 300);
    {
        VirtualKeyboard keyboard(&host.mainWindow);
        keyboard.show();
        keyboard.onResizeMainWindow(0, 0, 850, 300, false);
        toolkit_test::Settle(100);
    }
    // The main window tells its listeners of the resize: the keyboard is no longer one.
    host.mainWindow.resize(600, 300);
    host.mainWindow.onResize(0, 0, 600, 300);
    toolkit_test::Settle(100);
}

TEST(VirtualKeyboard, ThePicturesShowEachKeyWhereTheTableHasIt)
{
    const Toolkit::Color border{255, 0x3A, 0x3F, 0x47};
    for (int mode = 0; mode < 3; ++mode) {
        SCOPED_TRACE(mode);
        Toolkit::Bitmap picture(Toolkit::virtualKeyboardPicture(mode));
        ASSERT_EQ(picture.getWidth(), 800);
        ASSERT_EQ(picture.getHeight(), 200);
        ASSERT_EQ(picture.getBytesPerPixel(), 4);
        EXPECT_EQ(picture.getPixel(0, 0).alpha, 0);  // beside every key: transparent
        for (const Toolkit::VirtualKeySpec& key : Toolkit::kUsLayoutKeys) {
            SCOPED_TRACE(key.index);
            const int h = Toolkit::kVirtualKeyHeight, midX = key.x + key.width / 2, midY = key.y + h / 2;
            EXPECT_EQ(picture.getPixel(key.x, midY), border);
            EXPECT_EQ(picture.getPixel(key.x + key.width - 1, midY), border);
            EXPECT_EQ(picture.getPixel(midX, key.y), border);
            EXPECT_EQ(picture.getPixel(midX, key.y + h - 1), border);
            const Toolkit::Color face = picture.getPixel(key.x + 3, key.y + 3);
            EXPECT_EQ(face.alpha, 255);
            EXPECT_FALSE(face == border);
        }
    }
    EXPECT_EQ(Toolkit::virtualKeyboardPicture(3), nullptr);
}

}  // namespace
