#include "session/render/repaint_batch.h"

#include "session/render/rc_image_renderer.h"

namespace {

thread_local RepaintBatch* t_openBatch = nullptr;

// Overlapping or sharing an edge: one repaint of the union costs no extra pixels worth a
// second request.
bool Touch(const Toolkit::Rect& a, const Toolkit::Rect& b)
{
    return a.left <= b.right && b.left <= a.right && a.top <= b.bottom && b.top <= a.bottom;
}

}  // namespace

RepaintBatch::RepaintBatch()
{
    t_openBatch = this;
}

RepaintBatch::~RepaintBatch()
{
    Flush();
    t_openBatch = nullptr;
}

RepaintBatch* RepaintBatch::Current()
{
    return t_openBatch;
}

void RepaintBatch::Add(CRCImageRenderer* renderer, const Toolkit::Rect& area)
{
    if (m_pRenderer != renderer) {
        Flush();
        m_pRenderer = renderer;
    }
    Toolkit::Rect joined = area;
    // A join can make the area touch others noted before: take those in too.
    for (int i = 0; i < m_nAreas;) {
        if (Touch(m_areas[i], joined)) {
            joined.add(&m_areas[i]);
            m_areas[i] = m_areas[--m_nAreas];
            i = 0;
        } else {
            ++i;
        }
    }
    if (m_nAreas == kMostAreas) {
        for (int i = 0; i < m_nAreas; ++i)
            joined.add(&m_areas[i]);
        m_nAreas = 0;
    }
    m_areas[m_nAreas++] = joined;
}

void RepaintBatch::Flush()
{
    if (!m_pRenderer)
        return;
    for (int i = 0; i < m_nAreas; ++i)
        m_pRenderer->Invalidate(&m_areas[i]);
    m_nAreas = 0;
    m_pRenderer = nullptr;
}
