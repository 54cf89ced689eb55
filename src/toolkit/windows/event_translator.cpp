/*
 * A single process-wide translator, built on first use by a function-local static. Each call goes
 * to the GTK half, which the translator owns and deletes in its destructor.
 */
#include "toolkit/windows/event_translator.h"

#include <memory>

#include "toolkit/gtk/event_translator_private.h"

namespace Toolkit {

EventTranslator* EventTranslator::getInstance()
{
    static const std::unique_ptr<EventTranslator> instance(new EventTranslator);
    return instance.get();
}

EventTranslator::EventTranslator() : m_pImpl(new EventTranslatorPrivate(this))
{
}

EventTranslator::~EventTranslator()
{
    delete m_pImpl;
}

unsigned int EventTranslator::translateKeyEvent(unsigned int keysym)
{
    return m_pImpl->translateKeyEvent(keysym);
}

}  // namespace Toolkit
