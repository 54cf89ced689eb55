/*
 * Applies a delta's operation bytes chunk by chunk as they arrive. Init sets the target and
 * rectangle and resets the cursor. Undelta first completes any token that a previous chunk cut,
 * then runs the new chunk's whole tokens through RunDeltaOps in stream mode, keeps a trailing
 * partial token in m_pending, and repaints the rows it newly finished. The cursor's row count
 * carries over between calls; Abort clears the image, so Finished turns true and later bytes are
 * dropped.
 */
#include "session/screen/progressive_undelta.h"

#include <algorithm>
#include <cstring>
#include <optional>

#include "session/render/image_renderer.h"
#include "toolkit/rect.h"

void CRCProgressiveUndelta::Init(const DeltaTarget& target, int x, int y, int right, int bottom)
{
    m_target = target;
    m_cursor = DeltaCursor{};
    m_x = x;
    m_y = y;
    m_right = right;
    m_bottom = bottom;
    m_pendingLength = 0;
}

void CRCProgressiveUndelta::Abort()
{
    m_target.image = nullptr;
    m_target.back = nullptr;
    m_pendingLength = 0;
}

long CRCProgressiveUndelta::Decode(const unsigned char* ops, size_t length)
{
    // Input counts only this buffer's bytes, so the value returned is what this call used, while
    // the row count keeps growing across calls.
    m_cursor.input = 0;
    if (RunDeltaOps(ops, length, m_target, DeltaPass::Stream, m_cursor) == kDeltaMalformed)
        return -1;
    return static_cast<long>(m_cursor.input);
}

int CRCProgressiveUndelta::Undelta(const unsigned char* src, size_t offset, size_t length, CImageRenderer* renderer)
{
    if (Finished()) {
        m_pendingLength = 0;
        return m_cursor.rowsDone;
    }
    src += offset;
    const int rowsBefore = m_cursor.rowsDone;
    {
        std::optional<RendererBitmapLock> lock;
        if (renderer)
            lock.emplace(*renderer);
        size_t used = 0;
        if (m_pendingLength > 0) {
            // Complete the cut token from the new bytes and run it alone.
            while (m_pendingLength < 2 && used < length)
                m_pending[m_pendingLength++] = src[used++];
            if (m_pendingLength < 2)
                return m_cursor.rowsDone;
            const size_t token = DeltaTokenBytes(m_pending[0], m_pending[1]);
            // Takes bytes only up to the token's end; the chunk's remaining bytes go through the
            // normal decode below.
            const size_t take = std::min(token - m_pendingLength, length - used);
            std::memcpy(m_pending.data() + m_pendingLength, src + used, take);
            m_pendingLength += take;
            used += take;
            if (m_pendingLength < token)
                return m_cursor.rowsDone;
            if (Decode(m_pending.data(), token) < 0)
                return -1;
            m_pendingLength = 0;
        }
        if (!Finished() && used < length) {
            const long consumed = Decode(src + used, length - used);
            if (consumed < 0)
                return -1;
            used += static_cast<size_t>(consumed);
            if (!Finished()) {
                // Less than one token is left.
                m_pendingLength = length - used;
                std::memcpy(m_pending.data(), src + used, m_pendingLength);
            }
        }
    }
    if (m_cursor.rowsDone > rowsBefore && renderer) {
        // Rows finish from the rectangle's bottom upward: with m_bottom 100, rowsBefore 3 and
        // rowsDone 10, this repaints the band from 90 to 97, after the lock above has been
        // released.
        const Toolkit::Rect rows{m_x, m_bottom - m_cursor.rowsDone, m_right, m_bottom - rowsBefore};
        renderer->RenderScreen(&rows);
    }
    return m_cursor.rowsDone;
}
