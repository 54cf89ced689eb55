// kmtool keysym and kmtool image: the key table and the built-in images by hand.
#include <gtest/gtest.h>

#include <string>

#include "platform/support/run_command.h"
#include "platform/support/test_files.h"

namespace {

// The arguments mix keysym names, a hex keysym and a decimal one; each output line gives the
// keysym in hex, its name and the virtual key, so "65" comes back as "0x41 A 0x41" and the
// unmapped F25 shows 0x00.
TEST(KmtoolToolkit, KeysymNamesAndNumbers)
{
    const CommandResult result = RunShell(KMTOOL_PATH " keysym a F25 KP_Begin 0xFF61 65");
    EXPECT_EQ(result.exitCode, 0) << result.err;
    EXPECT_EQ(result.out,
              "0x61 a 0x41\n0xFFD6 F25 0x00\n0xFF9D KP_Begin 0x24\n0xFF61 Print 0x2A\n0x41 A 0x41\n");
    // --all prints one line per table entry, matching the 195 entries the key table tests count.
    EXPECT_EQ(RunShell(KMTOOL_PATH " keysym --all | wc -l").out, "195\n");
    // An unknown name exits with 2, unlike the 1 of a missing image below.
    EXPECT_EQ(RunShell(KMTOOL_PATH " keysym no_such_key").exitCode, 2);
}

// Width and height from a PNG file's header chunk.
std::pair<int, int> PngSize(const std::string& bytes)
{
    // Needs the 8-byte PNG signature and IHDR as the first chunk type at offset 12; anything else,
    // or fewer than 24 bytes, gives {-1, -1}.
    if (bytes.size() < 24 || bytes.compare(0, 8, "\x89PNG\r\n\x1a\n") != 0 || bytes.compare(12, 4, "IHDR") != 0)
        return {-1, -1};
    // Big-endian 32-bit read; each byte goes through unsigned char so values from 0x80 up do not
    // sign-extend.
    auto word = [&](size_t at) {
        return int(static_cast<unsigned char>(bytes[at])) << 24 | int(static_cast<unsigned char>(bytes[at + 1])) << 16 |
               int(static_cast<unsigned char>(bytes[at + 2])) << 8 | int(static_cast<unsigned char>(bytes[at + 3]));
    };
    // IHDR holds the width at offset 16 and the height at 20.
    return {word(16), word(20)};
}

TEST(KmtoolToolkit, ImageWritesPngFiles)
{
    test_files::TempDir dir("km-image");
    const std::string frame = dir / "248.png", logo = dir / "10530.png", icon = dir / "icon.png";
    const CommandResult result = RunShell(std::string(KMTOOL_PATH) + " image 248 " + ShellQuote(frame) + " && " +
                                          KMTOOL_PATH + " image 10530 " + ShellQuote(logo) + " && " + KMTOOL_PATH +
                                          " image icon " + ShellQuote(icon));
    ASSERT_EQ(result.exitCode, 0) << result.err;
    EXPECT_EQ(PngSize(test_files::ReadBytes(frame)), std::make_pair(72, 64));
    EXPECT_EQ(PngSize(test_files::ReadBytes(logo)), std::make_pair(281, 360));
    EXPECT_EQ(PngSize(test_files::ReadBytes(icon)), std::make_pair(26, 26));

    const CommandResult absent = RunShell(KMTOOL_PATH " image 204 " + ShellQuote(dir / "x.png"));
    EXPECT_EQ(absent.exitCode, 1);
    EXPECT_NE(absent.err.find("no built-in image 204"), std::string::npos);

    const CommandResult list = RunShell(KMTOOL_PATH " image --list");
    EXPECT_EQ(list.exitCode, 0);
    EXPECT_NE(list.out.find("10530 281x360 RGB 303864\n"), std::string::npos) << list.out.substr(0, 200);
    // --list prints one line per built-in image.
    EXPECT_EQ(RunShell(KMTOOL_PATH " image --list | wc -l").out, "243\n");
}

}  // namespace
