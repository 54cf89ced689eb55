// UnbuiltToolbarHandler: a toolbar handler that never builds a window. It keeps what a
// handler keeps without one (its settings record, the output target, the context and the
// quick-link bits) and answers as a toolbar that was not created: WasCreated is false,
// its frame is an empty band at the top of the area, nothing is blocked and nothing is
// full screen. The controller hands it to the session until the skinned toolbar takes
// its place; the session then runs its toolbar steps against it.
// GUI thread, except IsInFullscreenMode (any thread).
#pragma once

#include "toolbar/toolbar_handler_input.h"
#include "toolbar/toolbar_settings_holder.h"

class UnbuiltToolbarHandler : public IToolbarHandlerInputInterface {
public:
    // ---- The session's operations ----
    bool IsInFullscreenMode() override { return m_settings.IsFullScreen(); }
    void SetPermission(int) override {}
    void RCOnTheFlyOnUpdateItem(CRCOnTheFlyItem*) override {}
    void CheckTS(int, bool) override {}

    // ---- The controller's operations ----
    void Create(void*, GtkWidget*, const _tagRCDORAVIVOPTIONS*, const CString*, DisplayMode) override {}
    void Update(bool) override {}
    bool WasCreated() override { return false; }
    // The empty band at the top of the bounds.
    V2OR::Rect ParentBoundsChanged(V2OR::Rect bounds) override;
    void EnableToolbar(bool) override {}
    bool IsFullscreenChangeBlocked() override { return false; }
    void UpdateResolutions(DWORD*, DWORD*, DWORD, DWORD) override {}
    void UpdateBits(DWORD*, DWORD, DWORD) override {}
    void UpdateZoom(double) override {}
    void AddTerminalServer(const wchar_t*, DWORD) override {}
    void RemoveAllTerminalServers() override {}
    void CloseAllPopups(V2ORLayoutWindow*) override {}
    const V2ORToolbarSettings* GetSettings() override { return &m_settings.Get(); }
    void SetSettings(const V2ORToolbarSettings& settings) override { m_settings.Assign(settings); }
    // Keeps the target and asks it for the stored quick links, as every handler does.
    void SetOutputTarget(IToolbarHandlerOutputInterface* target) override;
    void AddQuickLinksIconsFromDWORD(DWORD dword) override;
    CKMContext* GetKMContext() const override { return m_pContext; }
    void SetKMContext(CKMContext* context) override { m_pContext = context; }

    IToolbarHandlerOutputInterface* GetOutputTarget() const { return m_pOutput; }
    DWORD GetQuickLinks() const { return m_dwQuickLinks; }

private:
    ToolbarSettingsHolder m_settings;
    IToolbarHandlerOutputInterface* m_pOutput = nullptr;
    CKMContext* m_pContext = nullptr;
    DWORD m_dwQuickLinks = 0;
};
