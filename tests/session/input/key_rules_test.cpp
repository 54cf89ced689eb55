// The controller's Ctrl-Alt release rule (which the stand-in and the plug-in's controller
// share) as a truth table over key sequences, and the session's form encoding.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/utf8_text.h"
#include "session/input/ctrl_alt_flags.h"
#include "session/task/rc_task.h"
#include "../support/virtual_keys.h"

namespace {

using namespace session_test;

// One key event: a virtual key, and 1 for down or 0 for up.
struct KeyEvent {
    unsigned vk;
    int down;
};

struct Case {
    const char* name;
    std::vector<KeyEvent> keys;
    // IsCtrlAltUp's answer to each key, in order.
    std::vector<int> answers;
};

TEST(CtrlAltFlags, TruthTable)
{
    // As the rows show, a release of Ctrl or Alt answers 1 only while both were down with nothing
    // else pressed or released in between, and only once. Any other key, Shift included, clears
    // both. A second Ctrl press does not clear them: "Ctrl twice, Alt, Alt up" still answers 1 on
    // the release.
    const Case cases[] = {
        {"Ctrl, Alt, Alt up", {{kCtrl, 1}, {kAlt, 1}, {kAlt, 0}}, {0, 0, 1}},
        {"Ctrl, Alt, Ctrl up", {{kCtrl, 1}, {kAlt, 1}, {kCtrl, 0}}, {0, 0, 1}},
        {"left Alt, right Ctrl, right Ctrl up", {{kLAlt, 1}, {kRCtrl, 1}, {kRCtrl, 0}}, {0, 0, 1}},
        {"left Ctrl, right Alt, right Alt up", {{kLCtrl, 1}, {kRAlt, 1}, {kRAlt, 0}}, {0, 0, 1}},
        {"the second release is no longer Ctrl-Alt",
         {{kCtrl, 1}, {kAlt, 1}, {kAlt, 0}, {kCtrl, 0}},
         {0, 0, 1, 0}},
        {"a letter between clears both", {{kCtrl, 1}, {kA, 1}, {kAlt, 1}, {kAlt, 0}}, {0, 0, 0, 0}},
        {"a letter's release between clears both",
         {{kCtrl, 1}, {kAlt, 1}, {kA, 0}, {kAlt, 0}},
         {0, 0, 0, 0}},
        {"Shift is another key", {{kCtrl, 1}, {kAlt, 1}, {kShift, 1}, {kAlt, 0}}, {0, 0, 0, 0}},
        {"Ctrl alone", {{kCtrl, 1}, {kCtrl, 0}}, {0, 0}},
        {"Alt alone", {{kAlt, 1}, {kAlt, 0}}, {0, 0}},
        {"a press never answers 1", {{kCtrl, 1}, {kAlt, 1}, {kCtrl, 1}, {kAlt, 1}}, {0, 0, 0, 0}},
        {"Ctrl twice, Alt, Alt up", {{kLCtrl, 1}, {kRCtrl, 1}, {kAlt, 1}, {kAlt, 0}}, {0, 0, 0, 1}},
    };
    for (const Case& c : cases) {
        // Each case starts with fresh flags, so no key held in one case carries into the next.
        CtrlAltFlags flags;
        std::vector<int> answers;
        for (const KeyEvent& key : c.keys)
            answers.push_back(flags.IsCtrlAltUp(key.vk, key.down));
        EXPECT_EQ(answers, c.answers) << c.name;
    }
}

// After Ctrl and Alt go down, Clear makes Alt's release answer 0, just as if neither had been
// pressed.
TEST(CtrlAltFlags, ClearForgetsHeldKeys)
{
    CtrlAltFlags flags;
    flags.IsCtrlAltUp(kCtrl, 1);
    flags.IsCtrlAltUp(kAlt, 1);
    flags.Clear();
    EXPECT_EQ(flags.IsCtrlAltUp(kAlt, 0), 0);
}

// Only ASCII letters pass through unchanged. A space becomes "+", and digits and punctuation are
// percent-encoded too, as in "a b-1" becoming "a+b%2D%31".
TEST(URLEncode, KeepsLettersTurnsSpacesToPlusAndEncodesTheRest)
{
    const struct {
        const wchar_t* text;
        const char* encoded;
    } cases[] = {
        {L"a b-1", "a+b%2D%31"},
        {L"AZaz", "AZaz"},
        {L"[_`]", "%5B%5F%60%5D"},
        {L"", ""},
        // The low byte of each character: U+0141 is 0x41, "A"; U+00E9 is %E9.
        {L"\u0141\u00e9", "A%E9"},
    };
    // URLEncode returns wide text, so it is turned into UTF-8 bytes to compare with the expected
    // narrow string. The expected text labels a failing case.
    for (const auto& c : cases)
        EXPECT_EQ(km::EncodeUtf8(CRCTask::URLEncode(c.text).GetString()), c.encoded) << c.encoded;
}

}  // namespace
