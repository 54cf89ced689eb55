/*
 * Audits a host's record of key and mouse events in one pass, keeping the keys and buttons that
 * are down with the place of their press, and reports each broken rule as one line naming the
 * event. InputRecordIsSound turns the faults into a gtest result showing at most twenty.
 * InputFromPackets and HostLinesAreSound first parse packet texts or host lines into events;
 * HostLinesAreSound also splits them by connection, so each connection is audited on its own.
 */
#include "support/input_record_audit.h"

#include <cstdio>
#include <map>
#include <sstream>

namespace km_test {

namespace {

bool IsModifierVirtualKey(unsigned vk)
{
    // 0x10 to 0x12 are the generic Shift, Ctrl and Alt codes, and 0xA0 to 0xA5 are their left and
    // right forms.
    return (vk >= 0x10 && vk <= 0x12) || (vk >= 0xA0 && vk <= 0xA5);
}

// The modifier bits of the held keys.
unsigned ModifiersOf(const std::map<unsigned, size_t>& heldKeys)
{
    // Left and right Shift held together still give only 0x20; Shift with left Alt held gives
    // 0xA0.
    unsigned bits = 0;
    for (const auto& [vk, at] : heldKeys) {
        if (vk == 0x10 || vk == 0xA0 || vk == 0xA1)
            bits |= 0x20;
        else if (vk == 0x11 || vk == 0xA2 || vk == 0xA3)
            bits |= 0x40;
        else if (vk == 0x12 || vk == 0xA4 || vk == 0xA5)
            bits |= 0x80;
    }
    return bits;
}

std::string Hex(unsigned value)
{
    char text[16];
    // Upper-case hex with no prefix: 160 gives "A0".
    std::snprintf(text, sizeof text, "%X", value);
    return text;
}

// "event N (text)".
std::string Name(const std::vector<HostInputEvent>& record, size_t at)
{
    // Places count from 1, so record[2] is named "event 3".
    return "event " + std::to_string(at + 1) + " (" + record[at].text + ")";
}

}  // namespace

std::vector<std::string> InputRecordFaults(const std::vector<HostInputEvent>& record)
{
    std::vector<std::string> faults;
    // What the host holds, and the place of the press that put it down.
    std::map<unsigned, size_t> heldKeys;
    std::map<unsigned, size_t> heldButtons;
    for (size_t at = 0; at < record.size(); ++at) {
        const HostInputEvent& event = record[at];
        const std::string name = Name(record, at);
        switch (event.kind) {
        case HostInputEvent::Kind::Unreadable:
            faults.push_back(name + ": unreadable");
            break;
        case HostInputEvent::Kind::Key:
            if (event.down) {
                // The press is checked against what was held before it, so a Shift press carries
                // no Shift bit of its own: with Ctrl down, a Shift press must carry 0x40.
                const unsigned held = ModifiersOf(heldKeys);
                if (event.modifiers != held)
                    faults.push_back(name + ": carries modifiers " + Hex(event.modifiers) + ", the host holds " +
                                     Hex(held));
                const auto before = heldKeys.find(event.vk);
                // An ordinary key's repeat keeps its first press's place; a repeated modifier is a
                // fault and leaves that place as it was.
                if (before != heldKeys.end() && IsModifierVirtualKey(event.vk))
                    faults.push_back(name + ": a modifier pressed again while down since " +
                                     Name(record, before->second) + " (its repeat is not sent)");
                else if (before == heldKeys.end())
                    heldKeys[event.vk] = at;
            } else {
                if (event.modifiers != 0)
                    faults.push_back(name + ": a release carries modifiers " + Hex(event.modifiers));
                // erase returns 0 when the key is not held, so a second release of one press is a
                // fault.
                if (heldKeys.erase(event.vk) == 0)
                    faults.push_back(name + ": a release without its press");
            }
            break;
        case HostInputEvent::Kind::Mouse:
            // Moves and wheel turns are skipped before their button is checked.
            if (event.action == 0 || event.action == 4)
                break;
            if (event.action != 1 && event.action != 2) {
                faults.push_back(name + ": no such action");
                break;
            }
            if (event.button != 1 && event.button != 2 && event.button != 4) {
                faults.push_back(name + ": no such button");
                break;
            }
            if (event.action == 1) {
                // When the button is already down, emplace keeps the first press's place, which
                // the fault then names.
                const auto [before, fresh] = heldButtons.emplace(event.button, at);
                if (!fresh)
                    faults.push_back(name + ": pressed again without a release since " + Name(record, before->second));
            } else if (heldButtons.erase(event.button) == 0) {
                faults.push_back(name + ": a release without its press");
            }
            break;
        }
    }
    // The map orders these leftovers by key code or button, not by when they went down.
    for (const auto& [vk, at] : heldKeys)
        faults.push_back(Name(record, at) + ": still down at the end");
    for (const auto& [button, at] : heldButtons)
        faults.push_back(Name(record, at) + ": still down at the end");
    return faults;
}

::testing::AssertionResult InputRecordIsSound(const std::vector<HostInputEvent>& record)
{
    const std::vector<std::string> faults = InputRecordFaults(record);
    if (faults.empty())
        return ::testing::AssertionSuccess();
    ::testing::AssertionResult failure = ::testing::AssertionFailure();
    failure << "the host's input record of " << record.size() << " events has " << faults.size() << " faults:";
    // The first ones tell: a fault tends to repeat.
    constexpr size_t kShown = 20;
    // 25 faults show the first 20, followed by "and 5 more".
    for (size_t i = 0; i < faults.size() && i < kShown; ++i)
        failure << "\n  " << faults[i];
    if (faults.size() > kShown)
        failure << "\n  and " << faults.size() - kShown << " more";
    return failure;
}

namespace {

// The fields after the kind's word(s): key {down, vk hex, extra, modifiers hex} or mouse
// {x, y, action, button, count}.
HostInputEvent Parse(bool key, std::istringstream& words, const std::string& text)
{
    // The event stays Unreadable unless every field parses.
    HostInputEvent event;
    event.text = text;
    if (key) {
        unsigned extra = 0;
        // std::hex sticks to the stream, so std::dec is set again before extra; down and extra are
        // read as decimal, vk and modifiers as hex. A down above 1 leaves the event Unreadable.
        if (words >> event.down >> std::hex >> event.vk >> std::dec >> extra >> std::hex >> event.modifiers &&
            event.down <= 1)
            event.kind = HostInputEvent::Kind::Key;
    } else {
        int x = 0, y = 0;
        unsigned count = 0;
        // Position and count are read only to require a whole packet; they are not kept.
        if (words >> x >> y >> event.action >> event.button >> count)
            event.kind = HostInputEvent::Kind::Mouse;
    }
    return event;
}

}  // namespace

std::vector<HostInputEvent> InputFromPackets(const std::vector<std::string>& packets)
{
    std::vector<HostInputEvent> record;
    for (const std::string& packet : packets) {
        std::istringstream words(packet);
        std::string type;
        words >> type;
        // The type word picks key parsing (301) or mouse parsing (302); any other packet is
        // dropped.
        if (type == "301" || type == "302")
            record.push_back(Parse(type == "301", words, packet));
    }
    return record;
}

::testing::AssertionResult HostLinesAreSound(const std::vector<std::string>& lines)
{
    std::map<std::string, std::vector<HostInputEvent>> connections;
    for (const std::string& line : lines) {
        std::istringstream words(line);
        std::string name, connection;
        words >> name >> connection;
        // Lines are grouped by their connection word and keep the host's order within each group.
        if (name == "KEY" || name == "MOUSE")
            connections[connection].push_back(Parse(name == "KEY", words, line));
    }
    ::testing::AssertionResult result = ::testing::AssertionSuccess();
    for (const auto& [connection, record] : connections) {
        const ::testing::AssertionResult sound = InputRecordIsSound(record);
        if (sound)
            continue;
        // The first failing connection turns the result into a failure; each later one appends its
        // own message.
        if (result)
            result = ::testing::AssertionFailure();
        result << "connection " << connection << ": " << sound.message() << "\n";
    }
    return result;
}

}  // namespace km_test
