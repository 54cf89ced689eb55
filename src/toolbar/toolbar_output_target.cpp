/*
 * Stores the toolbar owner's pointer, refusing and logging a null one so the earlier target stays.
 */
#include "toolbar/toolbar_output_target.h"

#include "toolkit/log.h"

bool ToolbarOutputTarget::Set(IToolbarHandlerOutputInterface* target)
{
    if (!target) {
        TK_LOG("null output target ignored\n");
        return false;
    }
    m_pTarget = target;
    return true;
}
