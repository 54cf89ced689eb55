// A scripted 80 x 25 console screen (16 colours, box drawing, the cursor) decoded and
// drawn by the client equals the picture that a few lines of Python draw for the same
// screen straight from the PSF fonts: ImageMagick finds no differing pixel.
#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "platform/support/run_command.h"
#include "platform/support/test_files.h"
#include "../support/screen_fixture.h"
#include "session/console/tc_image_renderer.h"
#include "toolkit/bitmap.h"

namespace session_test {
namespace {

// The bitmap as a binary PPM (24-bit rows top down, as the console draws them).
void WritePpm(const std::string& path, Toolkit::Bitmap* bitmap)
{
    std::ofstream out(path, std::ios::binary);
    out << "P6\n" << bitmap->getWidth() << " " << bitmap->getHeight() << "\n255\n";
    for (int y = 0; y < bitmap->getHeight(); ++y)
        out.write(reinterpret_cast<const char*>(bitmap->getPointer() + static_cast<size_t>(y) * bitmap->getBytesPerLine()),
                  bitmap->getWidth() * 3);
}

TEST_F(ScreenTaskTest, AScriptedConsoleScreenEqualsThePictureDrawnFromTheFonts)
{
    test_files::TempDir dir("km-console");
    ASSERT_FALSE(dir.path().empty());
    std::string fonts = KM_CONSOLE_FONTS;
    for (char& c : fonts)
        c = c == ',' ? ' ' : c;
    const std::string script = std::string(KM_SOURCE_DIR) + "/tests/session/console/console_golden.py";
    const CommandResult drawn = RunShell(KM_PYTHON " " + ShellQuote(script) + " " + ShellQuote(dir / "screen.bin") + " " +
                                         ShellQuote(dir / "golden.png") + " " + fonts);
    ASSERT_EQ(drawn.exitCode, 0) << drawn.err;
    const Bytes stream = test_files::ReadBytes(dir / "screen.bin");
    ASSERT_GT(stream.size(), 100u);

    MakeTask(3, false, true);
    Feed(PacketOf(kPacketCONSOLEON, ""));
    Feed(PacketOf(kPacketCONSOLEDATA, stream));
    CTCImageRenderer* console = task->GetConsoleRenderer();
    ASSERT_NE(console, nullptr);
    ASSERT_EQ(console->GetColumns(), 80);
    WritePpm(dir / "client.ppm", console->GetDisplayBitmap());

    const CommandResult compared =
        RunShell("compare -metric AE " + ShellQuote(dir / "golden.png") + " " + ShellQuote(dir / "client.ppm") + " null:");
    EXPECT_EQ(compared.exitCode, 0) << compared.err;
    EXPECT_EQ(compared.err, "0");
}

}  // namespace
}  // namespace session_test
