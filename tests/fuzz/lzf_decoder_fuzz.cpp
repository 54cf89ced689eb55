// libFuzzer target: arbitrary bytes as an LZF block, decoded by the screen's decoder and
// by liblzf into outputs of a few sizes: the same verdict, the same bytes where they
// produced any, and no byte written past what was produced.
#include <lzf.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "session/screen/lzf_decoder.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0)
        return 0;
    for (size_t room : {size_t{1}, size / 2 + 1, size, 4 * size + 300, 90 * size}) {
        std::vector<unsigned char> ours(room + 64, 0xA5);
        std::vector<unsigned char> theirs(room + 64, 0xA5);
        const size_t produced = LzfDecode(data, size, ours.data(), room);
        const size_t expected = lzf_decompress(data, static_cast<unsigned>(size), theirs.data(),
                                               static_cast<unsigned>(room));
        if (produced != expected || (produced > 0 && ours != theirs))
            std::abort();
        // Past the room nothing is ever written.
        for (size_t at = room; at < ours.size(); ++at)
            if (ours[at] != 0xA5)
                std::abort();
    }
    return 0;
}
