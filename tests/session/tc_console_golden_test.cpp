// A scripted 80 x 25 console screen (16 colours, box drawing, the cursor) decoded and
// drawn by the client equals the picture that a few lines of Python draw for the same
// screen straight from the PSF fonts: ImageMagick finds no differing pixel.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>

#include "screen_fixture.h"
#include "session/tc_image_renderer.h"
#include "toolkit/bitmap.h"

namespace session_test {
namespace {

std::string Quoted(const std::string& text)
{
    return "'" + text + "'";
}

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
    char pattern[] = "/tmp/km-console-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    const std::string dir = pattern;
    std::string fonts = KM_CONSOLE_FONTS;
    for (char& c : fonts)
        c = c == ',' ? ' ' : c;
    const std::string script = std::string(KM_SOURCE_DIR) + "/tests/session/console_golden.py";
    ASSERT_EQ(std::system(("python3 " + Quoted(script) + " " + Quoted(dir + "/screen.bin") + " " +
                           Quoted(dir + "/golden.png") + " " + fonts)
                              .c_str()),
              0);
    std::ifstream in(dir + "/screen.bin", std::ios::binary);
    const Bytes stream((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    ASSERT_GT(stream.size(), 100u);

    MakeTask(3, false, true);
    Feed(PacketOf(kPacketCONSOLEON, ""));
    Feed(PacketOf(kPacketCONSOLEDATA, stream));
    CTCImageRenderer* console = task->GetConsoleRenderer();
    ASSERT_NE(console, nullptr);
    ASSERT_EQ(console->GetColumns(), 80);
    WritePpm(dir + "/client.ppm", console->GetDisplayBitmap());

    const std::string result = dir + "/compare.txt";
    const int status = std::system(("compare -metric AE " + Quoted(dir + "/golden.png") + " " +
                                    Quoted(dir + "/client.ppm") + " null: 2>" + Quoted(result))
                                       .c_str());
    std::ifstream text(result);
    const std::string differing((std::istreambuf_iterator<char>(text)), std::istreambuf_iterator<char>());
    EXPECT_EQ(status, 0) << differing;
    EXPECT_EQ(differing, "0");
    std::system(("rm -rf " + Quoted(dir)).c_str());
}

}  // namespace
}  // namespace session_test
