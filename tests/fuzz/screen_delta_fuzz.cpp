// libFuzzer target: screen deltas on an image made first. The first byte picks the
// image's depth (4, 8, 15, 16, 24 or 32), the back buffer, and the size of the frames
// the deltas arrive in (whole, or in parts, with the partial checks let run between
// them); then each delta is two bytes of body length and the body (the 32-byte header
// after the packet's own, then the payload). Every delta must apply, wait, or end the
// session, without a fault, leak, overread, write outside the image or large allocation.
#include "screen_fuzz_support.h"

namespace {

std::vector<unsigned char> LzfInit(int width, int height, int depth)
{
    // The version-4 init: csize, usize, clear, then LZF literal runs of the header.
    std::vector<unsigned char> header(40, 0);
    auto put = [&](size_t at, uint32_t value) {
        for (int i = 0; i < 4; ++i)
            header[at + i] = static_cast<unsigned char>(value >> (8 * i));
    };
    put(0, 40);
    put(4, static_cast<uint32_t>(width));
    put(8, static_cast<uint32_t>(height));
    header[12] = 1;
    header[14] = static_cast<unsigned char>(depth);
    const uint32_t entries = depth == 4 ? 16 : depth == 8 ? 256 : depth == 15 ? 3 : 0;
    put(16, depth == 15 ? 3 : 0);
    header.resize(40 + 4 * entries, 0x5A);
    if (depth == 15) {
        put(40, 0x7C00);
        put(44, 0x03E0);
        put(48, 0x001F);
    }
    std::vector<unsigned char> packed;
    for (size_t at = 0; at < header.size(); at += 32) {
        const size_t n = std::min<size_t>(32, header.size() - at);
        packed.push_back(static_cast<unsigned char>(n - 1));
        packed.insert(packed.end(), header.begin() + static_cast<std::ptrdiff_t>(at),
                      header.begin() + static_cast<std::ptrdiff_t>(at + n));
    }
    std::vector<unsigned char> body(12);
    for (int i = 0; i < 4; ++i) {
        body[i] = static_cast<unsigned char>(packed.size() >> (8 * i));
        body[4 + i] = static_cast<unsigned char>(header.size() >> (8 * i));
    }
    body[8] = 1;
    body.insert(body.end(), packed.begin(), packed.end());
    return screen_fuzz::Packet(102, body.data(), body.size());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const int depths[] = {4, 8, 15, 16, 24, 32};
    static const size_t frames[] = {5840, 1, 7, 100, 1000, 3000};
    if (size < 1)
        return 0;
    QuietController controller(true);
    {
        CRCTask task(&controller, CString());
        ScreenTestAccess::Prepare(task, 4, (data[0] & 0x40) != 0, false);
        screen_fuzz::Feed(task, LzfInit(37, 23, depths[data[0] % 6]), 5840);
        const size_t frame = frames[(data[0] >> 3) % 6];
        size_t at = 1;
        while (at + 2 <= size && task.IsSessionOk()) {
            const size_t wanted = static_cast<size_t>(data[at]) | static_cast<size_t>(data[at + 1]) << 8;
            at += 2;
            const size_t length = std::min(wanted, size - at);
            screen_fuzz::Feed(task, screen_fuzz::Packet(104, data + at, length), frame);
            at += length;
        }
    }
    CKMCException::ClearException();
    return 0;
}
