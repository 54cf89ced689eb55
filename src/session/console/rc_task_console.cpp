// CRCTask: the text-console mode. Packet 107 turns it on: the console's decoder, its
// output (versions 3 and 4) and its renderer, which takes the canvas over; 204 packets
// carry the console's stream; 106 gives the canvas back to the screen renderer. The
// console's cursor does not blink: the canvas's periodic timer delivers no ticks.
#include "session/channels/chan_recv_buffer.h"
#include "session/console/rc_console_output_stream.h"
#include "session/render/rc_image_renderer.h"
#include "session/render/render_canvas.h"
#include "session/task/rc_packet.h"
#include "session/task/rc_task.h"
#include "session/session_controller.h"
#include "session/console/tc_image_renderer.h"
#include "session/console/tc_input.h"
#include "session/console/tc_output.h"
#include "transport/data_input_stream.h"

void CRCTask::ConsoleInit()
{
    if (m_pConsoleInput)
        return;
    m_pConsoleInput = new CTCInput(this);
    if (IsV5()) {
        m_pConsoleStream = new CRCConsoleOutputStream(this);
        m_pConsoleOutput = new CTCOutput(this, m_pConsoleStream);
        IRenderCanvas* canvas = m_pCtrl->GetRenderCanvas();
        m_pConsoleRenderer = std::make_shared<CTCImageRenderer>(canvas);
        if (canvas)
            canvas->SetRenderer(m_pConsoleRenderer);
        m_pConsoleRenderer->InitConsole();
    }
    m_bConsoleOn = true;
}

void CRCTask::ConsoleExit()
{
    if (IRenderCanvas* canvas = m_pCtrl->GetRenderCanvas()) {
        canvas->SetRenderer(m_pRenderer);
        canvas->UpdateSize();
        canvas->InvalidateCanvas();
    }
    // The canvas's share of the console renderer went with the swap; a paint that still
    // holds one keeps it until the paint ends.
    FreeConsole();
}

void CRCTask::FreeConsole()
{
    m_bConsoleOn = false;
    delete m_pConsoleInput;
    m_pConsoleInput = nullptr;
    delete m_pConsoleOutput;
    m_pConsoleOutput = nullptr;
    delete m_pConsoleStream;
    m_pConsoleStream = nullptr;
    m_pConsoleRenderer.reset();
}

int CRCTask::ConsoleUpdating(int updating)
{
    if (updating)
        return updating;
    if (IsV5() && m_pConsoleOutput)
        m_pConsoleOutput->SendUpdateAck();
    return 0;
}

int CRCTask::PacketHandlerCONSOLEDATA(CChanRecvBuffer* buffer)
{
    if (!m_pConsoleInput)
        return 1;
    const DWORD length = ReadPacketHeader(buffer->data()).length;
    CKMCDataInputStream body(buffer->data() + kPacketHeaderSize, static_cast<int>(length - kPacketHeaderSize));
    m_pConsoleInput->ProcessInput(&body, m_pConsoleRenderer.get());
    return 1;
}
