// CTCImageRenderer: the host's text console as a picture. A grid of 8 x 16 character
// cells in a 24-bit bitmap (rows top down, three bytes a pixel in red, green, blue
// order), coloured from the 16-colour console palette, with a bar cursor drawn over its
// cell's saved background. While the console is on it is the canvas's renderer.
//
// Cells: only cells with 0 <= column < columns and 0 <= row < rows are drawn, saved
// or restored; before the first resize there are none. Cursor colour is its low four
// bits, its height at most 100 percent.
//
// Threads: the console decoder calls it on the session thread, the canvas paints on
// the GUI thread; every pixel access is under the base's bitmap lock. Repaint requests
// go to the canvas, which only queues them off the GUI thread.
#pragma once

#include <array>

#include "session/render/image_renderer.h"

class CTCImageRenderer : public CImageRenderer {
public:
    static constexpr int kCellWidth = 8;
    static constexpr int kCellHeight = 16;
    // The largest console taken.
    static constexpr int kMaxColumns = 512;
    static constexpr int kMaxRows = 256;

    // Palette entries: red x 65536 + green x 256 + blue.
    static const unsigned int TCPALETTE[16];

    // Becomes the canvas's renderer (canvas may be null) and resets.
    explicit CTCImageRenderer(IRenderCanvas* canvas);
    ~CTCImageRenderer() override;

    void Reset() override;
    // A new black bitmap of width x height pixels (24 bits; other depths are taken as
    // 24); the canvas then lays out and repaints, outside the bitmap lock. bits is not
    // used. 1, or 0 when the bitmap cannot be made (the renderer is then not ready).
    int CreateBitmap(int width, int height, int bitsPerPixel, unsigned char* bits);
    // The console's new size in cells and its bitmap (a resize command; the caller
    // keeps to 1..kMaxColumns x 1..kMaxRows).
    void SetConsoleSize(int columns, int rows);
    int InitConsole() { return 1; }

    // A content command's cell data drawn from (column, row): items {0, c, n} (c n + 1
    // times), {1, a} (attribute a from here on) and any other byte (itself once). The
    // changed rectangle grows by what was drawn.
    void Update(int column, int row, int attribute, const unsigned char* data, int length);
    void PutChar(int column, int row, int background, int foreground, char c);
    void win_FillRect(int column, int row, int columns, int rows, unsigned char colour);

    void SaveCursorBG();
    void ShowCursor(int show);
    void ChangeCursor(int column, int row, int visible, unsigned char height, unsigned char colour);

    // The picture is drawn upright (the bitmap's rows are top down).
    void DoDrawContent(void* ctx, const Toolkit::Rect* dst, Toolkit::Rect& src) override;

    // Cells changed by updates since the console began (left, top, right, bottom;
    // right and bottom exclusive).
    Toolkit::Rect GetChangedRect() const { return m_changed; }
    int GetColumns() const { return m_nColumns; }
    int GetRows() const { return m_nRows; }
    // The blink phase: the argument of the next blink tick.
    int GetBlinkPhase() const { return m_bBlinkPhase; }
    void SetBlinkPhase(int phase) { m_bBlinkPhase = phase; }

private:
    bool IsInside(int column, int row) const
    {
        return column >= 0 && column < m_nColumns && row >= 0 && row < m_nRows;
    }
    // The first byte of a cell's top pixel row (inside cells only, a bitmap present).
    unsigned char* CellPixels(int column, int row) const;
    void FillPixels(unsigned char* at, int pixels, unsigned int colour) const;

    int m_nCellWidth = kCellWidth;
    int m_nCellHeight = kCellHeight;
    const unsigned char* m_pGlyphs = nullptr;
    int m_nColumns = 0;
    int m_nRows = 0;
    Toolkit::Rect m_changed;
    int m_nCursorColumn = 0;
    int m_nCursorRow = 0;
    int m_nCursorColour = 0;
    std::array<unsigned char, kCellWidth * kCellHeight * 3> m_cursorBackground{};
    bool m_bCursorSaved = false;
    int m_nCursorHeight = 0;
    int m_bCursorVisible = 0;
    int m_bBlinkPhase = 0;
};
