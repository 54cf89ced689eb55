// Toolkit::EventTranslatorPrivate, the GTK half of the key-command translator: no key is
// a command here (a remote-control window passes every key on).
#pragma once

namespace Toolkit {

class EventTranslator;

class EventTranslatorPrivate {
public:
    explicit EventTranslatorPrivate(EventTranslator* translator) : m_pTranslator(translator) {}
    EventTranslatorPrivate(const EventTranslatorPrivate&) = delete;
    EventTranslatorPrivate& operator=(const EventTranslatorPrivate&) = delete;

    unsigned int translateKeyEvent(unsigned int /*keysym*/) { return 0; }
    EventTranslator* getTranslator() const { return m_pTranslator; }

private:
    EventTranslator* m_pTranslator;
};

}  // namespace Toolkit
