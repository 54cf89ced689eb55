// CRCProgressiveUndelta: the operation stream of a delta on the progressive channel,
// applied while it arrives. Every whole token is written at once (the same operations
// as a whole delta packet, delta_ops.h); a token cut by the end of a chunk waits for the
// rest; the rows finished by a chunk are shown at once, from the rectangle's bottom row
// upward. Once all rows are done, further bytes of the delta are dropped.
#pragma once

#include <array>
#include <cstddef>

#include "session/screen/delta_ops.h"

class CImageRenderer;

class CRCProgressiveUndelta {
public:
    // A new delta over `target` (rows = bottom - y), the rectangle {x, y, right, bottom}
    // in image pixels. A target without image reads and drops the delta.
    void Init(const DeltaTarget& target, int x, int y, int right, int bottom);
    // The screen image went away (a screen init): the rest of the delta is dropped.
    void Abort();
    // Decodes the next operation bytes; writes under the renderer's bitmap lock and then
    // repaints the rows they finished (renderer may be null). Returns the rows done, or
    // -1 for a malformed stream.
    int Undelta(const unsigned char* src, size_t offset, size_t length, CImageRenderer* renderer);

    int RowsDone() const { return m_cursor.rowsDone; }
    int RowsTotal() const { return m_target.rows; }
    // All rows are done, or there is no image: further bytes change nothing.
    bool Finished() const { return !m_target.image || m_cursor.rowsDone >= m_target.rows; }

private:
    // Runs the whole tokens of [ops, ops + length), with the back buffer when the
    // target has one (else swaps only move): the bytes used, or -1.
    long Decode(const unsigned char* ops, size_t length);

    DeltaTarget m_target;
    DeltaCursor m_cursor;
    int m_x = 0, m_y = 0, m_right = 0, m_bottom = 0;
    // The start of a token that a chunk cut.
    std::array<unsigned char, kDeltaMaxTokenBytes> m_pending{};
    size_t m_pendingLength = 0;
};
