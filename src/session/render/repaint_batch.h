// RepaintBatch: the screen renderer's repaint requests of one batch of received data,
// asked for together when the batch ends. While a batch is open on a thread, that
// thread's conversions note their areas here instead of asking the canvas each time;
// Flush asks for them one after the other, so that the GUI thread, woken by the first,
// finds the others already joined to it. Other threads ask at once as before.
//
// The session thread opens one around its receive loop and flushes it whenever the
// frames of a read are handed out, before it waits for more. The renderers noted must
// outlive the batch's next flush.
#pragma once

#include "toolkit/rect.h"

class CRCImageRenderer;

class RepaintBatch {
public:
    // Areas kept apart; one more joins them all into their bounding box.
    static constexpr int kMostAreas = 8;

    // Opens the calling thread's batch (it must have none open).
    RepaintBatch();
    // Flushes and closes it.
    ~RepaintBatch();
    RepaintBatch(const RepaintBatch&) = delete;
    RepaintBatch& operator=(const RepaintBatch&) = delete;

    // The calling thread's open batch, or null.
    static RepaintBatch* Current();

    // Notes display area `area` of `renderer` (not empty). An area that overlaps or
    // touches a noted one joins it; a renderer other than the one noted so far flushes
    // first.
    void Add(CRCImageRenderer* renderer, const Toolkit::Rect& area);
    // Asks for the repaints noted so far and forgets them.
    void Flush();
    // Areas waiting (tests).
    int Waiting() const { return m_nAreas; }

private:
    CRCImageRenderer* m_pRenderer = nullptr;
    Toolkit::Rect m_areas[kMostAreas];
    int m_nAreas = 0;
};
