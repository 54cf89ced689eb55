// The test bed's dialog scene on the suite's X server: the pages and the open details
// written for review, the dialog's geometry and band as X shows them, the machine name
// drawn literally, and real clicks on each button of each page.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdio>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "drawing_surface.h"
#include "support/line_process.h"
#include "widgets/v2or_global_fonts.h"
#include "widgets/v2or_text_image.h"
#include "window_test_support.h"

namespace {

using toolkit_test::Xdotool;

using toolkit_test::ReportedBox;

// The dialog scene as a child process, with what its lines said.
class Scene : public km_test::LineProcess {
public:
    explicit Scene(std::vector<std::string> arguments) : LineProcess(UIDEMO_PATH, withScene(std::move(arguments)))
    {
        const std::string dialog = waitFor("UIDEMO DIALOG ");
        std::sscanf(dialog.c_str(), "UIDEMO DIALOG %lu %d %d %d", &xid, &width, &height, &bottomHeight);
        waitFor("UIDEMO ELEMENT 115 ");  // the last one
        m_reported = seen().size();
        std::istringstream lines(seen());
        for (std::string line; std::getline(lines, line);) {
            unsigned id = 0;
            ReportedBox box;
            if (std::sscanf(line.c_str(), "UIDEMO ELEMENT %u %d %d %d %d", &id, &box.x, &box.y, &box.width,
                            &box.height) == 5)
                elements[id] = box;
        }
    }

    // The STATUS line answered now.
    std::string status()
    {
        send("status");
        return waitFor("UIDEMO STATUS ");
    }
    // The lines of reports and context calls since the last call.
    std::vector<std::string> reports()
    {
        status();
        std::vector<std::string> lines;
        std::istringstream in(seen().substr(m_reported));
        for (std::string line; std::getline(in, line);)
            if (line.rfind("UIDEMO OUTPUT ", 0) == 0 || line.rfind("UIDEMO CONTEXT ", 0) == 0)
                lines.push_back(line.substr(7));
        m_reported = seen().size();
        return lines;
    }
    // The pointer to the middle of the element, then the xdotool commands there.
    int at(unsigned id, std::vector<std::string> then)
    {
        const ReportedBox& box = elements.at(id);
        std::vector<std::string> arguments = {"mousemove", std::to_string(box.x + box.width / 2),
                                              std::to_string(box.y + box.height / 2)};
        arguments.insert(arguments.end(), then.begin(), then.end());
        return Xdotool(arguments);
    }
    int click(unsigned id) { return at(id, {"click", "1"}); }

    unsigned long xid = 0;
    int width = 0, height = 0, bottomHeight = 0;
    std::map<unsigned, ReportedBox> elements;

private:
    static std::vector<std::string> withScene(std::vector<std::string> arguments)
    {
        arguments.insert(arguments.begin(), "dialog");
        return arguments;
    }
    size_t m_reported = 0;
};

// Position and size of an X window (xwininfo); all -1 when it cannot be read.
ReportedBox Geometry(unsigned long xid)
{
    const toolkit_test::XWindowBox box = toolkit_test::XWindowGeometry(xid);
    return {box.x, box.y, box.width, box.height};
}

using Shot = widgets_test::PixelImage;

// How many pixels of the shot's column x, rows [top, bottom), are black.
int BlackInColumn(const Shot& shot, int x, int top, int bottom)
{
    int count = 0;
    for (int y = top; y < bottom; ++y)
        count += shot.at(x, y) == 0x000000;
    return count;
}

struct HostShot {
    explicit HostShot(Scene& scene, const std::string& path) : shot(Shot::FromFile(takeShot(scene, path)))
    {
        std::istringstream lines(scene.seen());
        for (std::string line; std::getline(lines, line);)
            std::sscanf(line.c_str(), "UIDEMO WINDOW %d %d", &originX, &originY);
    }
    static std::string takeShot(Scene& scene, const std::string& path)
    {
        scene.send("shot " + path);
        scene.waitFor("UIDEMO SHOT");
        return path;
    }

    Shot shot;
    int originX = 0, originY = 0;
};

TEST(DialogScene, WritesEachPageAndTheOpenDetailsForReview)
{
    const std::string folder = KM_BINARY_DIR "/review";
    mkdir(folder.c_str(), 0755);
    const struct {
        std::vector<std::string> options;
        const char* file;
    } pages[] = {
        {{"--state", "0"}, "dialog-0-confirm.png"},      {{"--state", "1"}, "dialog-1-connecting.png"},
        {{"--state", "2"}, "dialog-2-ready.png"},        {{"--state", "3"}, "dialog-3-disconnected.png"},
        {{"--state", "1", "--details"}, "dialog-1-details.png"},
    };
    for (const auto& page : pages) {
        SCOPED_TRACE(page.file);
        std::vector<std::string> arguments = page.options;
        arguments.insert(arguments.end(), {"--shot", folder + "/" + page.file});
        Scene scene(arguments);
        EXPECT_GE(scene.width, 394);
        EXPECT_GE(scene.height, 220);
        EXPECT_FALSE(scene.waitFor("UIDEMO SHOT ").empty()) << scene.seen();
        EXPECT_EQ(scene.waitForExit(), 0);
        EXPECT_TRUE(Shot::FromFile(folder + "/" + page.file).valid());
    }
}

TEST(DialogScene, DetailsGrowDownwardsOverABlackBandAndCloseAgain)
{
    toolkit_test::TempFolder folder;
    Scene scene({"--state", "1"});
    const int W = scene.width, H = scene.height, band = H - scene.bottomHeight - 9;
    const ReportedBox closed = Geometry(scene.xid);
    EXPECT_EQ(closed.width, W);
    EXPECT_EQ(closed.height, H);
    // Probes beside the controls: the window's left edge, and the gap between the
    // auto-close box and the details button above the log (rounded corners left out).
    const int corner = 6;
    const ReportedBox box = scene.elements.at(104), details = scene.elements.at(105), log = scene.elements.at(115);
    const int gap = (box.x + box.width + details.x) / 2 - closed.x, logTop = log.y - closed.y;
    ASSERT_LT(box.x + box.width, details.x);
    const auto black = [&](const HostShot& host, int column, int top, int bottom) {
        return BlackInColumn(host.shot, closed.x - host.originX + column, closed.y - host.originY + top,
                                       closed.y - host.originY + bottom);
    };
    const HostShot before(scene, folder.file("closed.png"));
    EXPECT_EQ(black(before, 0, band, H - corner), 0);
    EXPECT_EQ(black(before, gap, band, H - corner), 0);

    ASSERT_EQ(scene.click(105), 0);
    EXPECT_FALSE(scene.waitFor("UIDEMO OUTPUT OnShowDetails 1").empty()) << scene.seen();
    toolkit_test::Settle();
    const ReportedBox open = Geometry(scene.xid);
    EXPECT_EQ(open.width, W);
    EXPECT_EQ(open.height, H + 160);
    EXPECT_EQ(open.y, closed.y);
    EXPECT_NE(scene.status().find(" log=1 "), std::string::npos);
    const HostShot opened(scene, folder.file("open.png"));
    EXPECT_EQ(black(opened, 0, band, H + 160), H + 160 - band);
    EXPECT_EQ(black(opened, gap, band, logTop), logTop - band);
    EXPECT_EQ(black(opened, 0, corner, band), 0);

    ASSERT_EQ(scene.click(105), 0);
    EXPECT_FALSE(scene.waitFor("UIDEMO OUTPUT OnShowDetails 1").empty()) << scene.seen();
    toolkit_test::Settle();
    const ReportedBox again = Geometry(scene.xid);
    EXPECT_EQ(again.width, W);
    EXPECT_EQ(again.height, H);
    EXPECT_EQ(again.y, closed.y);
    EXPECT_NE(scene.status().find(" log=0 "), std::string::npos);
    const HostShot after(scene, folder.file("again.png"));
    EXPECT_EQ(black(after, 0, band, H - corner), 0);
    EXPECT_EQ(black(after, gap, band, H - corner), 0);
}

TEST(DialogScene, MachineNameIsDrawnLiterally)
{
    toolkit_test::TempFolder folder;
    const std::wstring name = L"<b>&amp;";
    Scene scene({"--state", "0", "--machine", "<b>&amp;"});
    const HostShot host(scene, folder.file("name.png"));
    ASSERT_TRUE(host.shot.valid());
    // The black strokes in the name's box (inside the window's frame) span the literal
    // text's width.
    const ReportedBox box = scene.elements.at(113);
    int left = box.width, right = -1;
    for (int y = 0; y < box.height; ++y)
        for (int x = 4; x < box.width - 12; ++x)
            if (host.shot.at(box.x - host.originX + x, box.y - host.originY + y) == 0x000000) {
                left = std::min(left, x);
                right = std::max(right, x);
            }
    const int literal = V2ORTextImage::CalcRequiredSize(name.c_str(), &gG2BoldFont16, V2OR::TextFlags{}).width;
    const int ampersand = V2ORTextImage::CalcRequiredSize(L"&", &gG2BoldFont16, V2OR::TextFlags{}).width;
    ASSERT_GE(right, left);
    // The strokes lie inside the text's advance, less its side bearings.
    EXPECT_LE(right - left + 1, literal);
    EXPECT_GE(right - left + 1, literal - 10);
    EXPECT_GT(right - left + 1, 4 * ampersand);
}

TEST(DialogScene, ConfirmationButtonsAnswerRealClicks)
{
    Scene scene({"--state", "0"});
    // OK starts the connection on the release, not on the press.
    ASSERT_EQ(scene.at(97, {"mousedown", "1"}), 0);
    EXPECT_TRUE(scene.reports().empty());
    ASSERT_EQ(Xdotool({"mouseup", "1"}), 0);
    EXPECT_FALSE(scene.waitFor("UIDEMO OUTPUT OnContinue").empty()) << scene.seen();
    EXPECT_EQ(scene.reports(), (std::vector<std::string>{"CONTEXT StartConnect", "OUTPUT OnContinue 0"}));
    // Cancel on the options page only closes the dialog.
    ASSERT_EQ(scene.click(95), 0);
    EXPECT_FALSE(scene.waitFor("UIDEMO OUTPUT OnClose").empty()) << scene.seen();
    EXPECT_EQ(scene.reports(), (std::vector<std::string>{"OUTPUT OnShow 0", "OUTPUT OnClose 0"}));
    EXPECT_NE(scene.status().find(" open=0 "), std::string::npos);
}

TEST(DialogScene, ProgressButtonsAnswerRealClicksOnEachPage)
{
    Scene scene({"--state", "1"});
    // Cancel cancels on the press.
    ASSERT_EQ(scene.at(96, {"mousedown", "1"}), 0);
    EXPECT_FALSE(scene.waitFor("UIDEMO OUTPUT OnCancel").empty()) << scene.seen();
    EXPECT_EQ(scene.reports(), (std::vector<std::string>{"CONTEXT CancelConnect", "OUTPUT OnCancel 1"}));
    ASSERT_EQ(Xdotool({"mouseup", "1"}), 0);
    EXPECT_TRUE(scene.reports().empty());

    // Continue on the ready page continues and hides the dialog.
    scene.send("state 2");
    ASSERT_EQ(scene.click(98), 0);
    EXPECT_FALSE(scene.waitFor("UIDEMO OUTPUT OnShow 0").empty()) << scene.seen();
    EXPECT_EQ(scene.reports(), (std::vector<std::string>{"OUTPUT OnContinue 2", "OUTPUT OnShow 0"}));
    EXPECT_NE(scene.status().find(" open=0 "), std::string::npos);

    // Close on the disconnected page closes it without reporting the hiding.
    scene.send("state 3");
    scene.send("show 1");
    EXPECT_FALSE(scene.waitFor("UIDEMO OUTPUT OnShow 1").empty()) << scene.seen();
    scene.reports();
    ASSERT_EQ(scene.click(99), 0);
    EXPECT_FALSE(scene.waitFor("UIDEMO OUTPUT OnClose").empty()) << scene.seen();
    EXPECT_EQ(scene.reports(), (std::vector<std::string>{"OUTPUT OnClose 3"}));
    EXPECT_NE(scene.status().find(" open=0 "), std::string::npos);
    scene.send("show 1");
    scene.send("show 0");
    EXPECT_EQ(scene.reports(), (std::vector<std::string>{"OUTPUT OnShow 1"}));
}

TEST(DialogScene, LogTakesLinesFromTheCommandsInOrder)
{
    Scene scene({"--state", "1"});
    scene.send("state 1");  // empties the log
    scene.send("write line1");
    scene.send("write line2");
    EXPECT_NE(scene.status().find(" text=\\r\\nline1\\r\\nline2"), std::string::npos) << scene.seen();
}

}  // namespace
