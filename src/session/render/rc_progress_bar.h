// CRCProgressBar: a bar that the clipboard transfer reports its progress to. In this
// client the bars are never shown: they keep their text and draw nothing.
#pragma once

#include "base/cstring.h"
#include "base/kmc_time.h"
#include "session/render/image_component.h"

class CRCImageRenderer;

class CRCProgressBar : public CImageComponent {
public:
    // The renderer is not kept.
    explicit CRCProgressBar(CRCImageRenderer* renderer);

    void GetRect(Toolkit::Rect* rect) override;
    void SetPos(int x, int y) override;
    void SetVisible(int visible) override;

    void SetSize(DWORD width, DWORD height);
    void SetDefaultColors();
    void SetProgress(int done, int total);
    void Invalidate();
    // The progress line (any thread).
    void SetText(const CString& text);
    CString GetText();

private:
    CString m_strText;  // m_cs
    CKMCTime m_started;
    CKMCTime m_updated;
};
