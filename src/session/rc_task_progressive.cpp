// CRCTask: the progressive channel. Until its stream is decoded, its frames are
// consumed.
#include "session/rc_task.h"

void CRCTask::ChannelHandlerPROGRESSIVE(unsigned char*, int, int)
{
}
