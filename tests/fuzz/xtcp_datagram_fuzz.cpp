// Arbitrary bytes as a datagram read by a connection's receiver: copied into a chain and
// put through the receive filter (an accepted one must be a well-formed datagram of
// exactly that size). Then the same bytes drive the chain operations and a socket buffer
// (cut points, copies, trims, pull-ups, write-backs, appends and drops), each checked
// against a flat copy; every mbuf must be back in the pool at the end.
#include <fuzzer/FuzzedDataProvider.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "xtcp/stack/buffers/mbuf.h"
#include "xtcp/stack/buffers/sockbuf.h"
#include "xtcp/stack/ip/ip.h"

using namespace xtcp;
using Bytes = std::vector<uint8_t>;

namespace {

// Aborting, rather than returning, makes libFuzzer record the input as a crash, so any mismatch
// between a chain and its flat model is reported.
void Require(bool condition)
{
    if (!condition)
        std::abort();
}

// Concatenates each link's m_len bytes from m_data along m_next, so two chains cut differently
// compare equal when they hold the same bytes; a null chain gives an empty vector.
Bytes Flatten(const mbuf* m)
{
    Bytes out;
    for (; m; m = m->m_next)
        out.insert(out.end(), m->m_data, m->m_data + m->m_len);
    return out;
}

// When the receive filter accepts, the datagram must be at least 40 bytes, start with 0x45 (IPv4
// with a 20-byte header), carry protocol 6 (TCP) at byte 9, and have a big-endian total length at
// bytes 2–3 equal to the size. For example, a 40-byte input needs bytes 2 and 3 to be 0x00 and
// 0x28. If m_devget gives no chain, nothing is checked.
void CheckDatagram(const uint8_t* data, size_t size)
{
    mbuf* m = m_devget(reinterpret_cast<const char*>(data), static_cast<int>(size), 0, nullptr);
    if (!m)
        return;
    Require(Flatten(m) == Bytes(data, data + size));
    if (ip_accept_datagram(m)) {
        Require(size >= 40 && data[0] == 0x45 && data[9] == 6);
        Require(static_cast<size_t>(data[2] << 8 | data[3]) == size);
    }
    m_freem(m);
}

// A chain of the given bytes cut as the provider says.
mbuf* BuildChain(FuzzedDataProvider& in, const Bytes& bytes)
{
    // The header mbuf's data pointer moves forward by up to MHLEN. At the full MHLEN there is no
    // trailing room, so the first link gets m_len 0 and the data starts in the second link.
    mbuf* top = m_gethdr(M_DONTWAIT, MT_DATA);
    Require(top != nullptr);
    top->m_data += in.ConsumeIntegralInRange<int>(0, MHLEN);
    mbuf* m = top;
    size_t done = 0;
    // Each pass fills the current link with a provider-chosen amount up to its trailing space, so
    // links of length 0 are possible. The loop ends once every byte is placed, so an empty model
    // gives a single empty header mbuf.
    for (int count = 1;; ++count) {
        // Past a few hundred mbufs the rest is packed full, so the pool never runs dry.
        const int want = count > 300 ? M_TRAILINGSPACE(m) : in.ConsumeIntegralInRange<int>(0, M_TRAILINGSPACE(m));
        const int take = static_cast<int>(std::min<size_t>(static_cast<size_t>(want), bytes.size() - done));
        std::copy(bytes.begin() + static_cast<long>(done), bytes.begin() + static_cast<long>(done) + take, m->m_data);
        m->m_len = take;
        done += static_cast<size_t>(take);
        if (done == bytes.size())
            break;
        mbuf* next = m_get(M_DONTWAIT, MT_DATA);
        Require(next != nullptr);
        // Later links keep at least one byte of room (offset at most MLEN - 1). Together with full
        // packing after 300 links, each link then takes at least one byte and the loop ends.
        next->m_data += in.ConsumeIntegralInRange<int>(0, MLEN - 1);
        m->m_next = next;
        m = next;
    }
    top->m_pkthdr.len = static_cast<int>(bytes.size());
    return top;
}

// A single receive buffer is shared by every input. It is built once with a reserve of 233016
// bytes under its mutex, and RunChainOperations flushes it at the end so the next input starts
// empty.
sockbuf* Buffer()
{
    static sockbuf* sb = [] {
        auto* b = new sockbuf{};
        Require(sockbuf_init(b, "so_rcv"));
        MtxLocker hold(&b->sb_mtx);
        Require(sbreserve_locked(b, 233016, nullptr, nullptr) == 1);
        return b;
    }();
    return sb;
}

void RunChainOperations(FuzzedDataProvider& in)
{
    Bytes model = in.ConsumeBytes<uint8_t>(in.ConsumeIntegralInRange<size_t>(0, 3000));
    mbuf* chain = BuildChain(in, model);
    Bytes stream;  // what the socket buffer holds
    for (int step = 0; step < 16 && in.remaining_bytes() > 0; ++step) {
        // size is read before the operation runs, so each case's ranges refer to the model as it
        // was at the start of the step.
        const int size = static_cast<int>(model.size());
        switch (in.ConsumeIntegralInRange<int>(0, 6)) {
        case 0: {
            // Offsets and lengths reach two past the end. m_copydata must succeed exactly when
            // offset + length fits: with size 10, offset 8 and length 3 must fail.
            const int offset = in.ConsumeIntegralInRange<int>(0, size + 2);
            const int length = in.ConsumeIntegralInRange<int>(0, size + 2);
            Bytes out(static_cast<size_t>(length));
            const bool inside = offset + length <= size;
            Require(m_copydata(chain, offset, length, reinterpret_cast<char*>(out.data())) == inside);
            if (inside)
                Require(std::equal(out.begin(), out.end(), model.begin() + offset));
            break;
        }
        case 1: {
            const int offset = in.ConsumeIntegralInRange<int>(0, size + 2);
            // With M_COPYALL the copy must hold everything from offset to the end while offset is
            // inside the data; at or past the end the result is only freed. A bounded length that
            // runs past the end must give null.
            const int length = in.ConsumeBool() ? M_COPYALL : in.ConsumeIntegralInRange<int>(1, size + 2);
            mbuf* copy = m_copym(chain, offset, length, M_DONTWAIT);
            if (length == M_COPYALL && offset < size)
                Require(copy && Flatten(copy) == Bytes(model.begin() + offset, model.end()));
            else if (length != M_COPYALL && offset + length <= size)
                Require(copy && Flatten(copy) == Bytes(model.begin() + offset, model.begin() + offset + length));
            else if (length != M_COPYALL)
                Require(copy == nullptr);
            m_freem(copy);
            break;
        }
        case 2: {
            // A positive cut trims the front, a negative one the back, and a cut larger than the
            // data empties it. With size 10, cut -4 keeps the first 6 bytes and cut 12 keeps none.
            const int cut = in.ConsumeIntegralInRange<int>(-size - 2, size + 2);
            m_adj(chain, cut);
            const size_t keep = static_cast<size_t>(std::max(0, size - std::abs(cut)));
            model = cut >= 0 ? Bytes(model.end() - static_cast<long>(keep), model.end())
                             : Bytes(model.begin(), model.begin() + static_cast<long>(keep));
            break;
        }
        case 3: {
            const int length = in.ConsumeIntegralInRange<int>(0, MHLEN + 20);
            const int firstLength = chain->m_len;
            // The old chain is not freed here when m_pullup returns null, so for the final pool
            // count to be zero a failing m_pullup must have released it. A fresh empty header mbuf
            // and an empty model take its place.
            mbuf* pulled = m_pullup(chain, length);
            if (length <= firstLength) {
                Require(pulled == chain);
            } else if (length > MHLEN || length > size) {
                Require(pulled == nullptr);
                chain = m_gethdr(M_DONTWAIT, MT_DATA);
                model.clear();
                break;
            }
            Require(pulled && pulled->m_len >= length);
            chain = pulled;
            break;
        }
        case 4: {
            // Offsets may lie up to 400 past the end, and the model pads the gap with zeros. With
            // size 10, offset 15 and a 3-byte patch, the result is 18 bytes with bytes 10–14 zero.
            const int offset = in.ConsumeIntegralInRange<int>(0, size + 400);
            const Bytes patch = in.ConsumeBytes<uint8_t>(in.ConsumeIntegralInRange<size_t>(0, 500));
            Require(m_copyback(chain, offset, static_cast<int>(patch.size()),
                               reinterpret_cast<const char*>(patch.data())));
            if (static_cast<size_t>(offset) + patch.size() > model.size())
                model.resize(static_cast<size_t>(offset) + patch.size(), 0);
            std::copy(patch.begin(), patch.end(), model.begin() + offset);
            break;
        }
        case 5: {
            // Capping the stream near 100000 bytes keeps appends within the reserve. A failed
            // m_copym leaves both the buffer and the model unchanged.
            if (stream.size() + model.size() > 100000)
                break;
            mbuf* copy = m_copym(chain, 0, M_COPYALL, M_DONTWAIT);
            if (copy) {
                sbappendstream(Buffer(), copy);
                stream.insert(stream.end(), model.begin(), model.end());
            }
            break;
        }
        default: {
            const int length = in.ConsumeIntegralInRange<int>(0, static_cast<int>(stream.size()));
            sbdrop(Buffer(), length);
            stream.erase(stream.begin(), stream.begin() + length);
            break;
        }
        }
        Require(Flatten(chain) == model);
        Require(Buffer()->sb_cc == stream.size() && Flatten(Buffer()->sb_mb) == stream);
        Require(sbspace(Buffer()) <= static_cast<long>(Buffer()->sb_hiwat));
    }
    // Freeing the chain and flushing the shared buffer must return every mbuf for the mbuf_inuse
    // check to pass.
    m_freem(chain);
    sbflush(Buffer());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // The mbuf pool is set up once per process, through a static initializer, and reused by every
    // later input.
    static const bool ready = [] {
        mbuf_init();
        return true;
    }();
    (void)ready;
    CheckDatagram(data, size);
    FuzzedDataProvider in(data, size);
    RunChainOperations(in);
    Require(mbuf_inuse() == 0);
    return 0;
}
