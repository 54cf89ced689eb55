// V2ORConnectingFlow, the dialog the plug-in shows while it connects: a window centred
// in the plug-in's area that may first ask for confirmation (page 0), then lists the
// stages of the connection with an animation and a log (page 1), and ends in a ready
// page with Continue (2) or a disconnected page with Close (3). The controller and the
// connection code drive it through IConnectingFlowInputInterface; its controls report to
// it as its command target; it reports the user's choices to its output target. It owns
// its UI context, its window (a V2ORConnectionStatusWindow built in code from tables)
// and a GTK half that forwards three calls back to it.
//
// GUI thread, except what CConnectDlg names for the session thread: GetIconNum,
// SetIconState, GrayAllIcons, UpdateIcons, SetCaption, SetTitle, GetAutoClose and Write.
// Those touch only the dialog's mirror (connecting_flow_mirror.h), never the window, so
// the GUI thread may rebuild or destroy the window meanwhile; a change of the stage marks
// reaches the window from the GUI thread's loop.
//
// The owner may delete the dialog in answer to any report: the dialog touches nothing of
// itself after a report whose answer deleted it.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "dialogs/connecting_flow_input.h"
#include "dialogs/connecting_flow_mirror.h"
#include "dialogs/v2or_connection_status_window.h"
#include "widgets/ig2ui_control_command_target.h"

class CKMContext;
class IConnectingFlowOutputInterface;
class V2ORConnectingFlowPrivate;
class V2ORImage;
class V2ORInstanceGlobalData;

class V2ORConnectingFlow : public IConnectingFlowInputInterface, public IG2UIControlCommandTarget {
public:
    // Element ids of the window's tree.
    enum ElementID : unsigned {
        kStageColumnID = 87,
        kNetworkStageID = 88,
        kEncryptionStageID = 89,
        kPrinterStageID = 90,
        kIdentityStageID = 91,
        kStatusItemID = 92,
        kPanelSpacerID = 93,
        kProgressTitleID = 94,
        kConfirmCancelID = 95,
        kProgressCancelID = 96,
        kOkID = 97,
        kContinueID = 98,
        kCloseID = 99,
        kRememberID = 103,
        kAutoCloseID = 104,
        kDetailsID = 105,
        kConfirmPageID = 106,
        kProgressPageID = 107,
        kConnectingPanelID = 108,
        kReadyPanelID = 109,
        kDisconnectedPanelID = 110,
        kReadyTextID = 111,
        kConfirmTitleNameID = 112,
        kConfirmNameID = 113,
        kProgressNameID = 114,
        kLogID = 115,
    };
    // The window grows by this much downwards while the details pane is open.
    static constexpr int kDetailsHeight = 160;

    // Stores the arguments (no output target yet), makes the GTK half and calls Create.
    // The context gives the texts and hears StartConnect and CancelConnect; it must
    // outlive the dialog. The second parent is not used.
    V2ORConnectingFlow(void* module, GtkWidget* parent, CKMContext* context, CString machineName, State state,
                       GtkWidget* secondParent);
    // Destroys the window, the UI context and the half.
    ~V2ORConnectingFlow() override;
    V2ORConnectingFlow(const V2ORConnectingFlow&) = delete;
    V2ORConnectingFlow& operator=(const V2ORConnectingFlow&) = delete;

    // Where the user's choices go; null: nowhere.
    void SetOutputTarget(IConnectingFlowOutputInterface* output) { m_pOutput = output; }

    // CConnectDlg and the input interface (the int forms; see connecting_flow_input.h).
    void Write(CString line) override;
    void SetIconState(DWORD type, int flag, int flag2) override;
    void SetCaption(CString caption) override;
    void SetTitle(CString title) override;
    void Show(int show) override;
    void DestroyWindows() override;
    int IsVisible() override;
    // The parent's size changed: the window is placed again (centred in it).
    void ResizeParent() override { ParentResized(); }
    void SetShowDetailsText(CString showText, CString hideText) override;
    int GetShowDetails() override { return m_bDetailsShown ? 1 : 0; }
    void SetShowDetails(int show) override;
    void SetAutoCloseText(CString text) override;
    int GetAutoClose() override;
    void SetAutoClose(int autoClose) override;
    void SetMode(int mode) override;
    void SetPrinterText(CString) override {}
    void SetClipboardText(CString) override {}
    void SetClipboard(int) override {}
    void SetRememberText(CString) override {}
    void SetRemember(int on) override;
    void SetPrinter(int) override {}
    void EnablePrinter(int on) override;
    int GetPrinter() override { return 1; }
    int GetClipboard() override { return 1; }
    int GetRemember() override;
    void SetSuccessText(CString text) override;
    void SetState(State state) override;
    State GetState() override { return m_eState; }
    void SetMachineName(CString name) override;
    void EnableIdentify(int on) override;
    bool IsOpen() override;
    void Create(void* module, GtkWidget* parent, CString machineName, State state) override;
    // Applies the stage marks and redraws the window (all of it with `redraw`).
    void Update(bool redraw) override;
    void SetTaskStatus(int elementId, TaskStatus status) override;

    // The controls' reports (see the .cpp for the table).
    int32_t ControlEventHandler(unsigned id, unsigned event, unsigned long a, unsigned long b) override;
    void OnParentMoved() { Update(true); }
    // The parent widget may have another size: the dialog's width follows the machine
    // name up to the parent's width again, and the open window is placed again.
    void ParentResized();
    void InvalidateParent();

    // What the GTK half forwards. _Write answers whether the line reached the log (any
    // thread; a worker waits for the GUI thread).
    void _SetIconState(DWORD type, int flag, int flag2);
    bool _Write(CString line);
    bool _IsOpen();

    // The caption and title last set (shown nowhere; kept for the owner).
    std::wstring GetCaption() { return m_mirror.GetCaption(); }
    std::wstring GetTitle() { return m_mirror.GetTitle(); }
    // The window (null without one) and its sizes from the size calculation.
    V2ORConnectionStatusWindow* GetStatusWindow() const { return m_pWindow; }
    int DialogWidth() const { return m_nWidth; }
    int DialogHeight() const { return m_nHeight; }
    int BottomHeight() const { return m_nBottomHeight; }

private:
    // The details button's arrow images: to open the pane, and to close it.
    static constexpr unsigned kShowDetailsArrow = 257, kHideDetailsArrow = 287;

    // Measures the texts into the sizes below (W, H and the blocks they are made of).
    void CalculateSize();
    // The width of the parent widget the dialog is centred in (0 without one).
    int AreaWidth() const;
    // W and the title width: wide enough for the machine name, up to the area's width
    // (or the width the dialog has without the name, when that is more).
    void FitWidthToArea(int areaWidth);
    // The machine name as the title blocks and the confirmation page show it: cut to the
    // widths the size calculation left it.
    void CutMachineName();
    // The cut names into their texts (logged when they changed).
    void ShowMachineName();
    // The built window takes W: the elements whose widths derive from it, its background
    // and its size.
    void ApplyWidth();
    // The width of spacer 93 on that page.
    int PanelSpacerWidth(State state) const;
    // The nine-part background of W x H.
    V2ORImage* NewBackground();
    // The element tree of the window, from the tables of the .cpp files.
    void BuildElements();
    void BuildConfirmationPage(V2ORLayoutElement* root);
    void BuildProgressPage(V2ORLayoutElement* root);
    void BuildStageRow(V2ORLayoutElement* page);
    void BuildPanels(V2ORLayoutElement* panels);
    void BuildLowerRows(V2ORLayoutElement* page);
    // The window and the UI context go.
    void CleanUp();
    void DeleteWindow();
    // Opens or closes the details pane; false when the owner deleted the dialog in answer.
    bool ToggleDetails();
    // Cancel pressed; false when the owner deleted the dialog in answer.
    bool Cancel();
    // Copies the mirror's stage marks into the stage items.
    void ApplyStages();
    // Logs where the open window and the controls of its page are (in the parent's
    // coordinates), when that changed since the last line.
    void LogPlacement();
    // The element of the window's tree with that id, as T (null when none).
    template <typename T>
    T* Find(unsigned id);
    // The stage index of a stage item's id, or -1.
    static int StageIndex(int elementId);

    V2ORInstanceGlobalData* m_pData = nullptr;  // owned
    State m_eState = STATE_DISCONNECTED;
    IConnectingFlowOutputInterface* m_pOutput = nullptr;
    V2ORConnectionStatusWindow* m_pWindow = nullptr;  // owned
    void* m_hModule;
    GtkWidget* m_pParent;
    CKMContext* m_pContext;
    bool m_bDetailsShown = false;
    V2ORConnectingFlowPrivate* m_pImpl;  // owned
    CString m_showDetailsText, m_hideDetailsText;
    int32_t m_nWidth = 0, m_nHeight = 0;
    int32_t m_nStageWidth = 0, m_nStageHeight = 0;
    int32_t m_nTitleWidth = 0, m_nTitleHeight = 0;
    int32_t m_nPanelWidth = 0, m_nPanelHeight = 0;
    int32_t m_nBottomWidth = 0, m_nBottomHeight = 0;
    int32_t m_nWindowWidth = 0, m_nWindowHeight = 0;
    int32_t m_nReadyTextWidth = 0, m_nReadyTextHeight = 0;
    CString m_machineName;                             // cut to km::kMaxShownLineCharacters
    CString m_titleMachineName, m_confirmMachineName;  // as shown (CutMachineName)
    int32_t m_nCaptionTitleWidth = 0;  // of the title block without the name
    int32_t m_nNamedTitleWidth = 0;    // of the title block with the whole name
    // Elements of the window whose requested width is W + more.
    struct WidthFollower {
        V2ORLayoutElement* element;
        int more;
    };
    std::vector<WidthFollower> m_widthFollowers;
    std::vector<V2ORLayoutElement*> m_sharingRows;  // share their flexible gaps out at once
    V2ORLayoutElement* m_pBottomSpacer = nullptr;   // W less the bottom row's width
    ConnectingFlowMirror m_mirror;
    std::string m_lastPlacement;
    CString m_lastNameLine;  // the name as last logged
    std::shared_ptr<const void> m_alive = std::make_shared<int>(0);
};

template <typename T>
T* V2ORConnectingFlow::Find(unsigned id)
{
    return m_pWindow ? dynamic_cast<T*>(m_pWindow->GetElementControlByID(static_cast<int>(id))) : nullptr;
}
