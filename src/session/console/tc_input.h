// CTCInput: the decoder of the host's text-console stream, the body of CONSOLEDATA
// packets (type 204). A stream is a run of commands: one command byte (its low seven
// bits select the command, bit 7 marks a content command that completes an update)
// and big-endian operands:
//   1 resize (s16 columns, rows)           2 content (u8 attribute, s16 column, row,
//   3 cursor (s16 column, row, u8 shape,     length, then length bytes of cell data)
//     u8 colour)                           4, 7 nothing
//   5 compressed block (s16 n, n bytes of zlib: the commands inside are read next)
//   6 clipboard (u32: bit 31 compressed, size; size bytes; dropped)
//   8 terminate (s16 n, n bytes of UTF-8 text; ends the packet)
//   127 end of block    255 end    anything else ends the packet.
//
// Hostile input: a resize outside 1..512 columns or 1..256 rows (or with both values
// 0 or 1) is ignored; a negative length, an operand cut short or a block that does not
// inflate ends the packet; a clipboard past the packet or above 65,536 bytes is dropped.
// Errors recorded for the session thread while a packet is read are cleared at its end.
// Session thread only.
#pragma once

#include <memory>
#include <vector>

class CKMCDataInputStream;
class CRCTask;
class CTCImageRenderer;

class CTCInput {
public:
    static constexpr int kWorkBufferSize = 65536;
    static constexpr int kMaxClipboardBytes = 65536;

    explicit CTCInput(CRCTask* task);
    ~CTCInput();
    CTCInput(const CTCInput&) = delete;
    CTCInput& operator=(const CTCInput&) = delete;

    // Runs the command loop over one packet's stream, drawing with the renderer (null:
    // the commands are read and nothing is drawn).
    void ProcessInput(CKMCDataInputStream* in, CTCImageRenderer* renderer);
    // The cursor-blink tick: draws or removes the cursor by the renderer's phase.
    void Timer();

private:
    // Each reads one command's operands from the current stream and acts; false ends
    // the packet.
    bool Resize(CKMCDataInputStream* in);
    bool Content(CKMCDataInputStream* in, int commandByte);
    bool Cursor(CKMCDataInputStream* in);
    // The inflated block as a new stream (ending in a 127), or null.
    std::unique_ptr<CKMCDataInputStream> Unzip(CKMCDataInputStream* in);
    bool Clipboard(CKMCDataInputStream* in);
    void Term(CKMCDataInputStream* in);
    // An operand read failed (the stream recorded why).
    static bool ReadFailed();

    CRCTask* m_pTask;
    CTCImageRenderer* m_pRenderer = nullptr;
    std::vector<unsigned char> m_data;      // cell data, a block's zlib bytes
    std::vector<unsigned char> m_inflated;  // a block's commands, and its end marker
};
