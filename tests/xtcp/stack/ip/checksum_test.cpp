// The datagram checksum over chains cut at random points (runs of odd length and odd
// start across mbufs), against the Python segment peer's checksum as the reference.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "../stack_test_support.h"
#include "datagram_bytes.h"
#include "xtcp/stack/ip/in_cksum.h"

using namespace xtcp;
using stacktest::Bytes;

namespace {

class Checksum : public stacktest::StackTest {};

// Checksums of the hex lines by the peer's reference code.
std::vector<std::string> PythonChecksums(const std::vector<std::string>& hexLines)
{
    // If mkstemp fails the result is empty, and the size check in the test then fails.
    char path[] = "/tmp/xtcp-cksum-XXXXXX";
    const int fd = mkstemp(path);
    if (fd < 0)
        return {};
    close(fd);
    {
        std::ofstream out(path);
        for (const std::string& line : hexLines)
            out << line << '\n';
    }
    // Feeds the file to the peer's checksum command and keeps each output line without its
    // newline. Those lines are compared as text with HexValue, so both must use the same lowercase
    // four-digit form.
    const std::string command = std::string(KM_PYTHON) + " " + KM_SOURCE_DIR + "/tools/segpeer/main.py checksum < " +
                                path;
    std::vector<std::string> results;
    if (FILE* pipe = popen(command.c_str(), "r")) {
        char line[64];
        while (std::fgets(line, sizeof(line), pipe))
            results.emplace_back(line, strcspn(line, "\n"));
        pclose(pipe);
    }
    unlink(path);
    return results;
}

std::string HexValue(uint16_t v)
{
    char text[8];
    // Formats as 0x followed by four lowercase hex digits, for example 0x220d.
    std::snprintf(text, sizeof(text), "0x%04x", v);
    return text;
}

}  // namespace

TEST_F(Checksum, Rfc1071Example)
{
    const Bytes example = {0x00, 0x01, 0xf2, 0x03, 0xf4, 0xf5, 0xf6, 0xf7};
    EXPECT_EQ(in_cksum_buffer(example.data(), static_cast<int>(example.size())), 0x220D);
    // The same eight bytes in runs of 1, 2, 1, 3 and 1, so 16-bit words straddle mbuf boundaries.
    mbuf* chain = stacktest::ChainOf(example, {1, 2, 1, 3, 1}, {1, 0, 3, 0, 1});
    EXPECT_EQ(in_cksum(chain, 8), 0x220D);
    m_freem(chain);
}

TEST_F(Checksum, RandomChainsMatchThePythonReference)
{
    std::mt19937 random(2024);
    std::vector<std::string> lines;
    std::vector<uint16_t> ours;
    for (int round = 0; round < 400; ++round) {
        const Bytes data = stacktest::RandomBytes(random, 1 + random() % 1600);
        mbuf* chain = stacktest::RandomChainOf(random, data);
        ASSERT_NE(chain, nullptr);
        const int size = static_cast<int>(data.size());
        // Every third round skips a random prefix and every fifth ends early. Empty ranges, where
        // length is not greater than skip, are left out: size 10 with skip 4 and length 4 adds
        // nothing.
        const int skip = round % 3 == 0 ? static_cast<int>(random() % static_cast<unsigned>(size)) : 0;
        const int length = round % 5 == 0 ? skip + static_cast<int>(random() % static_cast<unsigned>(size - skip + 1))
                                           : size;
        if (length > skip) {
            ours.push_back(in_cksum_skip(chain, length, skip));
            lines.push_back(stacktest::Hex(Bytes(data.begin() + skip, data.begin() + length)));
            // The flat form and the plain reference agree too.
            EXPECT_EQ(ours.back(), stacktest::ReferenceChecksum(Bytes(data.begin() + skip, data.begin() + length)));
        }
        m_freem(chain);
    }
    const std::vector<std::string> reference = PythonChecksums(lines);
    // Without an answer from the peer the sizes differ, so the check stops here instead of
    // indexing past the reference.
    ASSERT_EQ(reference.size(), ours.size()) << "the Python reference did not answer";
    for (size_t i = 0; i < ours.size(); ++i)
        EXPECT_EQ(HexValue(ours[i]), reference[i]) << "input " << i;
}
