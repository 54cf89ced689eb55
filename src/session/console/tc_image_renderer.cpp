/*
 * Draws a text console into a 24-bit bitmap laid out as a grid of character cells, which the
 * canvas copies to its window. SetConsoleSize fixes the grid and allocates the picture, and Update
 * draws nothing until it has. Update decodes a stream of characters, runs and colour changes,
 * draws each cell through PutChar or win_FillRect and widens m_changed over what it touched. The
 * cursor is a bar over the bottom of its cell, drawn over a saved copy of the cell's pixels so
 * ShowCursor can remove it by putting them back. Pixel-touching methods take RendererBitmapLock,
 * and nested calls take it again while it is held.
 */
#include "session/console/tc_image_renderer.h"

#include <algorithm>
#include <cstring>
#include <memory>

#include "session/console/console_glyphs.h"
#include "toolkit/bitmap.h"
#include "toolkit/windows/window.h"

// Sixteen colours indexed by the low four bits of an attribute; FillPixels splits each entry as
// 0xRRGGBB.
const unsigned int CTCImageRenderer::TCPALETTE[16] = {
    0x000000, 0x840000, 0x008200, 0x848200, 0x000084, 0x840084, 0x008284, 0xC6C3C6,
    0x848284, 0xFF0000, 0x00FF00, 0xFFFF00, 0x0000FF, 0xFF00FF, 0x00FFFF, 0xFFFFFF,
};

CTCImageRenderer::CTCImageRenderer(IRenderCanvas* canvas) : CImageRenderer(canvas)
{
    // Qualified so this class's Reset runs, setting the cell size and glyph table before any
    // drawing.
    CTCImageRenderer::Reset();
}

CTCImageRenderer::~CTCImageRenderer() = default;

void CTCImageRenderer::Reset()
{
    RendererBitmapLock lock(*this);
    CImageRenderer::Reset();
    m_nCellWidth = kCellWidth;
    m_nCellHeight = kCellHeight;
    m_pGlyphs = ConsoleGlyphTable();
    m_nColumns = 0;
    m_nRows = 0;
    m_changed = Toolkit::Rect{};
    m_nCursorColumn = 0;
    m_nCursorRow = 0;
    m_nCursorColour = 0;
    m_nCursorHeight = 0;
    m_bCursorSaved = false;
    m_bCursorVisible = 0;
    m_bBlinkPhase = 0;
}

int CTCImageRenderer::CreateBitmap(int width, int height, int, unsigned char*)
{
    // The new picture is made and cleared before the bitmap lock is taken, and the old one
    // freed after it is let go: a paint on the GUI thread waits for the swap alone, however
    // large a console the host asks for.
    auto fresh = std::make_unique<Toolkit::Bitmap>(width, height, 24);
    if (fresh->getPointer()) {
        // A new console shows black until the host draws it.
        std::memset(fresh->getPointer(), 0, static_cast<size_t>(fresh->getBytesPerLine()) * height);
    } else {
        fresh.reset();
    }
    // On allocation failure the old picture still goes: the renderer then holds no bitmap, reports
    // size 0 and returns 0.
    const bool made = fresh != nullptr;
    std::unique_ptr<Toolkit::Bitmap> old;
    {
        RendererBitmapLock lock(*this);
        LockBitmap();
        old.reset(m_pDisplay);
        m_pDisplay = nullptr;
        m_pDisplayBits = nullptr;
        m_nWidth = 0;
        m_nHeight = 0;
        m_nStride = 0;
        if (made) {
            m_pDisplay = fresh.release();
            m_pDisplayBits = m_pDisplay->getPointer();
            m_nWidth = width;
            m_nHeight = height;
            m_nStride = m_pDisplay->getBytesPerLine();
            m_nDepth = 24;
            ReleaseBitmap();
        }
    }
    old.reset();
    // Outside the bitmap lock: the canvas queues these for the GUI thread.
    if (m_pCanvas) {
        m_pCanvas->UpdateSize();
        m_pCanvas->InvalidateCanvas();
    }
    return made ? 1 : 0;
}

void CTCImageRenderer::SetConsoleSize(int columns, int rows)
{
    {
        RendererBitmapLock lock(*this);
        m_nColumns = columns;
        m_nRows = rows;
    }
    // Cells times cell size in pixels: 80 x 25 cells of 8 x 16 make a 640 x 400 bitmap.
    if (!CreateBitmap(columns * m_nCellWidth, rows * m_nCellHeight, 24, nullptr)) {
        // No memory for the picture: no cells, so nothing draws into a missing bitmap.
        RendererBitmapLock lock(*this);
        m_nColumns = 0;
        m_nRows = 0;
    }
}

unsigned char* CTCImageRenderer::CellPixels(int column, int row) const
{
    // Whole cell rows of m_nCellHeight lines, then 3 bytes per pixel across; nothing is
    // bounds-checked here, so the callers test IsInside first.
    return m_pDisplayBits + static_cast<size_t>(row) * m_nCellHeight * m_nStride +
           static_cast<size_t>(column) * m_nCellWidth * 3;
}

void CTCImageRenderer::FillPixels(unsigned char* at, int pixels, unsigned int colour) const
{
    const unsigned char red = (colour >> 16) & 255, green = (colour >> 8) & 255, blue = colour & 255;
    for (int i = 0; i < pixels; ++i, at += 3) {
        at[0] = red;
        at[1] = green;
        at[2] = blue;
    }
}

void CTCImageRenderer::Update(int column, int row, int attribute, const unsigned char* data, int length)
{
    // No grid yet, or a failed bitmap, leaves nothing to draw into.
    if (!data || length <= 0 || m_nColumns <= 0)
        return;
    int foreground = attribute & 15;
    int background = (attribute >> 4) & 15;
    int x = column, y = row;
    int segmentColumn = x, segmentRow = y;
    // The changed area in cells: from the column where this row's segment began to x, one row tall
    // per segment.
    auto extend = [&] {
        m_changed.left = std::min(m_changed.left, segmentColumn);
        m_changed.right = std::max(m_changed.right, x);
        m_changed.top = std::min(m_changed.top, segmentRow);
        m_changed.bottom = std::max(m_changed.bottom, segmentRow + 1);
    };
    auto wrapIfAtEnd = [&] {
        if (x < m_nColumns)
            return;
        extend();
        x = 0;
        ++y;
        segmentColumn = x;
        segmentRow = y;
    };
    // A start at or past the last column moves first to the next row.
    wrapIfAtEnd();
    for (int i = 0; i < length;) {
        unsigned char c = data[i];
        int count = 1;
        // 0 starts a run: the next byte is the character and the one after is the count minus one,
        // so {0, 'x', 4} draws five cells; a run cut off at the end of the data is dropped.
        if (c == 0) {
            if (i + 2 >= length)
                break;
            c = data[i + 1];
            count = data[i + 2] + 1;
            i += 3;
        } else if (c == 1) {
            if (i + 1 >= length)
                break;
            foreground = data[i + 1] & 15;
            background = data[i + 1] >> 4;
            i += 2;
            continue;
        } else {
            ++i;
        }
        while (count > 0) {
            // Spaces are filled as one rectangle up to the row's end and the rest wraps: 100
            // spaces from column 0 of an 80-column console fill 80, wrap, then fill 20.
            if (c == ' ') {
                const int k = std::min(count, m_nColumns - x);
                win_FillRect(x, y, k, 1, static_cast<unsigned char>(background));
                x += k;
                count -= k;
            } else {
                // Rows past the last are not checked here; PutChar and win_FillRect clip them.
                PutChar(x, y, background, foreground, static_cast<char>(c));
                ++x;
                --count;
            }
            wrapIfAtEnd();
        }
    }
    extend();
}

void CTCImageRenderer::PutChar(int column, int row, int background, int foreground, char c)
{
    RendererBitmapLock lock(*this);
    if (!IsInside(column, row) || !m_pDisplayBits)
        return;
    const bool cursorCell = column == m_nCursorColumn && row == m_nCursorRow;
    // The bar comes off only the cell being written; the cursor stays shown elsewhere.
    if (cursorCell)
        ShowCursor(0);
    const unsigned int fg = TCPALETTE[foreground & 15];
    const unsigned int bg = TCPALETTE[background & 15];
    const unsigned char code = static_cast<unsigned char>(c);
    unsigned char* line = CellPixels(column, row);
    for (int y = 0; y < m_nCellHeight; ++y, line += m_nStride) {
        // The index treats the table as four bands of 1,024 bytes, one per group of 64 codes, with
        // bands and glyph rows stored from the end backwards; code 65 at row 0 reads 4032 + 1 -
        // 1024 = 3009. Over codes 0 to 255 and rows 0 to 15 the index stays within 0 to 4,095.
        const unsigned char bits = m_pGlyphs ? m_pGlyphs[4032 + (code & 63) - 1024 * (code >> 6) - 64 * y] : 0;
        unsigned char* pixel = line;
        for (int bit = 0; bit < 8; ++bit, pixel += 3)
            FillPixels(pixel, 1, bits & (0x80 >> bit) ? fg : bg);
    }
    if (cursorCell) {
        SaveCursorBG();
        ShowCursor(1);
        m_bCursorVisible = 1;
    }
}

void CTCImageRenderer::win_FillRect(int column, int row, int columns, int rows, unsigned char colour)
{
    RendererBitmapLock lock(*this);
    if (!m_pDisplayBits)
        return;
    // Only the part inside the console.
    const int left = std::max(column, 0), top = std::max(row, 0);
    // Clipped to the grid: a fill from column -2 over 5 columns covers columns 0 to 2.
    const int right = std::min(column + columns, m_nColumns), bottom = std::min(row + rows, m_nRows);
    if (left >= right || top >= bottom)
        return;
    const unsigned int rgb = TCPALETTE[colour & 15];
    for (int y = top * m_nCellHeight; y < bottom * m_nCellHeight; ++y)
        FillPixels(m_pDisplayBits + static_cast<size_t>(y) * m_nStride + static_cast<size_t>(left) * m_nCellWidth * 3,
                   (right - left) * m_nCellWidth, rgb);
    // Only a fill over the cursor's own cell takes a new background for it: the cell just
    // past the fill still shows the bar, which would be saved as background and left behind.
    if (m_nCursorColumn >= left && m_nCursorColumn < right && m_nCursorRow >= top && m_nCursorRow < bottom) {
        SaveCursorBG();
        ShowCursor(1);
        m_bBlinkPhase = 1;
    }
}

void CTCImageRenderer::SaveCursorBG()
{
    RendererBitmapLock lock(*this);
    // Copies the cell's pixels, m_nCellHeight lines of m_nCellWidth x 3 bytes, so ShowCursor can
    // later put them back.
    if (!IsInside(m_nCursorColumn, m_nCursorRow) || !m_pDisplayBits)
        return;
    const unsigned char* line = CellPixels(m_nCursorColumn, m_nCursorRow);
    const int rowBytes = m_nCellWidth * 3;
    for (int y = 0; y < m_nCellHeight; ++y, line += m_nStride)
        std::memcpy(m_cursorBackground.data() + y * rowBytes, line, rowBytes);
    m_bCursorSaved = true;
}

void CTCImageRenderer::ShowCursor(int show)
{
    Toolkit::Rect cell;
    {
        RendererBitmapLock lock(*this);
        if (!IsInside(m_nCursorColumn, m_nCursorRow) || !m_pDisplayBits)
            return;
        unsigned char* top = CellPixels(m_nCursorColumn, m_nCursorRow);
        const int rowBytes = m_nCellWidth * 3;
        // The saved pixels go back first, so any bar already drawn is removed before a new one, or
        // none, is drawn.
        if (m_bCursorSaved) {
            unsigned char* line = top;
            for (int y = 0; y < m_nCellHeight; ++y, line += m_nStride)
                std::memcpy(line, m_cursorBackground.data() + y * rowBytes, rowBytes);
        }
        if (show && m_bCursorVisible) {
            // Height is a percentage of the cell: 25 on a 16-line cell gives 4 lines at the
            // bottom; 0 draws none.
            const int bar = m_nCellHeight * m_nCursorHeight / 100;
            for (int y = m_nCellHeight - bar; y < m_nCellHeight; ++y)
                FillPixels(top + static_cast<size_t>(y) * m_nStride, m_nCellWidth, TCPALETTE[m_nCursorColour]);
        }
        cell = {m_nCursorColumn * m_nCellWidth, m_nCursorRow * m_nCellHeight, (m_nCursorColumn + 1) * m_nCellWidth,
                (m_nCursorRow + 1) * m_nCellHeight};
    }
    Invalidate(&cell);
}

void CTCImageRenderer::ChangeCursor(int column, int row, int visible, unsigned char height, unsigned char colour)
{
    RendererBitmapLock lock(*this);
    if (m_nCursorRow > m_nRows)
        m_nCursorRow = m_nRows - 1;
    if (m_nCursorColumn > m_nColumns)
        m_nCursorColumn = m_nColumns - 1;
    // Hides the bar at the old position, restoring that cell, before the position changes.
    ShowCursor(0);
    m_bCursorVisible = visible ? 1 : 0;
    m_nCursorHeight = std::min<int>(height, 100);
    m_nCursorColumn = column;
    m_nCursorRow = row;
    m_nCursorColour = colour & 15;
    // The old save belongs to the old cell; it is dropped and retaken at the new position before
    // the bar is drawn there.
    m_bCursorSaved = false;
    SaveCursorBG();
    ShowCursor(1);
}

void CTCImageRenderer::DoDrawContent(void*, const Toolkit::Rect* dst, Toolkit::Rect& src)
{
    Toolkit::Window* window = m_pCanvas ? m_pCanvas->GetCanvasWindow() : nullptr;
    if (!window || !m_pDisplay)
        return;
    // The source size is used on both sides, so the picture is copied unscaled to dst's top-left
    // and dst's own size is not used.
    const int width = src.right - src.left, height = src.bottom - src.top;
    window->stretchBlit(dst->left, dst->top, width, height, src.left, src.top, width, height, m_pDisplay);
}
