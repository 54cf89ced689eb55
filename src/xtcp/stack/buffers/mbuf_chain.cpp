// Operations on mbuf chains. Ranges handed in are checked against the chain: a range
// outside it is refused, never followed into memory that is not there.
#include <algorithm>
#include <cstring>

#include "xtcp/stack/buffers/mbuf.h"

namespace xtcp {

// Example: length 3000, offset 10 exceeds MHLEN, so the header mbuf gets a cluster and takes 2038
// bytes. The 962 left exceed MLEN, so the next mbuf gets a cluster and takes them all. A failed
// m_clget leaves the mbuf's own area, so more mbufs are used.
mbuf* m_devget(const char* buffer, int length, int offset, xtcpConnection* rcvif)
{
    if (length <= 0 || offset < 0 || offset > MHLEN)
        return nullptr;
    mbuf* top = m_gethdr(M_DONTWAIT, MT_DATA);
    if (!top)
        return nullptr;
    top->m_pkthdr.rcvif = rcvif;
    top->m_pkthdr.len = length;
    if (offset + length > MHLEN)
        m_clget(top);
    // The offset is applied after m_clget, because m_clget puts the data pointer at the cluster's
    // start.
    top->m_data += offset;
    mbuf* m = top;
    int left = length;
    for (;;) {
        m->m_len = std::min(M_TRAILINGSPACE(m), left);
        std::memcpy(m->m_data, buffer, static_cast<size_t>(m->m_len));
        buffer += m->m_len;
        left -= m->m_len;
        if (left == 0)
            return top;
        mbuf* next = m_get(M_DONTWAIT, MT_DATA);
        if (!next) {
            m_freem(top);
            return nullptr;
        }
        if (left > MLEN)
            m_clget(next);
        m->m_next = next;
        m = next;
    }
}

// Example: mbufs of 100 and 50, offset 120, length 30. The first mbuf is skipped (offset becomes
// 20), then 30 bytes are available and copied. An offset at the chain's end with length 0
// succeeds.
bool m_copydata(const mbuf* m, int offset, int length, char* out)
{
    if (offset < 0 || length < 0)
        return false;
    while (m && offset > 0 && offset >= m->m_len) {
        offset -= m->m_len;
        m = m->m_next;
    }
    if (!m && offset > 0)
        return false;
    // The whole range must be there before anything is copied.
    int available = -offset;
    for (const mbuf* n = m; n && available < length; n = n->m_next)
        available += n->m_len;
    if (available < length)
        return false;
    while (length > 0) {
        const int count = std::min(m->m_len - offset, length);
        std::memcpy(out, m->m_data + offset, static_cast<size_t>(count));
        out += count;
        length -= count;
        offset = 0;
        m = m->m_next;
    }
    return true;
}

bool m_copyback(mbuf* m0, int offset, int length, const char* data)
{
    if (!m0 || offset < 0 || length < 0)
        return false;
    mbuf* m = m0;
    int total = 0;
    bool complete = true;
    // Each gap mbuf appended here is zero-filled and sized to cover the gap plus, up to MLEN, the
    // write. Example: one 100-byte header mbuf, offset 150, length 20. A 70-byte zeroed mbuf is
    // added, 20 bytes go at its offset 50, and the packet length becomes 170, even when the call
    // fails later.
    while (offset > m->m_len) {
        offset -= m->m_len;
        total += m->m_len;
        if (!m->m_next) {
            mbuf* n = m_get(M_DONTWAIT, m->m_type);
            if (!n) {
                complete = false;
                break;
            }
            n->m_len = std::min(MLEN, length + offset);
            std::memset(n->m_data, 0, static_cast<size_t>(n->m_len));
            m->m_next = n;
        }
        m = m->m_next;
    }
    if (complete && length == 0)
        total += offset;  // an empty write still reaches its offset
    while (complete && length > 0) {
        const int count = std::min(m->m_len - offset, length);
        std::memcpy(m->m_data + offset, data, static_cast<size_t>(count));
        data += count;
        length -= count;
        total += offset + count;
        offset = 0;
        if (length == 0)
            break;
        if (!m->m_next) {
            mbuf* n = m_get(M_DONTWAIT, m->m_type);
            if (!n) {
                complete = false;
                break;
            }
            // Appended mbufs are sized to what is left, so the next pass fills each one
            // completely.
            n->m_len = std::min(MLEN, length);
            m->m_next = n;
        }
        m = m->m_next;
    }
    if ((m0->m_flags & M_PKTHDR) && m0->m_pkthdr.len < total)
        m0->m_pkthdr.len = total;
    return complete;
}

mbuf* m_copym(mbuf* m, int offset, int length, int how)
{
    if (!m || offset < 0 || length < 0)
        return nullptr;
    const int offset0 = offset;
    // Only a copy from offset 0 carries the packet header. This is decided before the walk changes
    // offset.
    bool copyhdr = offset == 0 && (m->m_flags & M_PKTHDR);
    while (offset > 0) {
        if (!m)
            return nullptr;
        if (offset < m->m_len)
            break;
        offset -= m->m_len;
        m = m->m_next;
    }
    mbuf* top = nullptr;
    mbuf** np = &top;
    while (length > 0) {
        if (!m) {
            // M_COPYALL is never counted down, so such a copy ends only here. A fixed length that
            // runs past the chain fails instead.
            if (length == M_COPYALL)
                break;
            m_freem(top);
            return nullptr;
        }
        mbuf* n = m_get(how, m->m_type);
        if (!n) {
            m_freem(top);
            return nullptr;
        }
        *np = n;
        if (copyhdr) {
            if (!m_dup_pkthdr(n, m, how)) {
                m_freem(top);
                return nullptr;
            }
            n->m_pkthdr.len = length == M_COPYALL ? n->m_pkthdr.len - offset0 : length;
            copyhdr = false;
        }
        // Long runs of a cluster's data go into clusters too, while there are any.
        if (std::min(length, m->m_len - offset) > M_TRAILINGSPACE(n))
            m_clget(n);
        // Each new mbuf takes data from one source mbuf only.
        n->m_len = std::min({length, m->m_len - offset, M_TRAILINGSPACE(n)});
        std::memcpy(n->m_data, m->m_data + offset, static_cast<size_t>(n->m_len));
        if (length != M_COPYALL)
            length -= n->m_len;
        offset += n->m_len;
        if (offset == m->m_len) {
            offset = 0;
            m = m->m_next;
        }
        np = &n->m_next;
    }
    return top;
}

void m_adj(mbuf* mp, int request)
{
    if (!mp)
        return;
    int length = request;
    // Trimming from the front leaves emptied mbufs in the chain. Example: mbufs of 100 and 50,
    // request 120. The first keeps 0 bytes and the second keeps 30.
    if (length >= 0) {
        mbuf* m = mp;
        while (m && length > 0) {
            if (m->m_len <= length) {
                length -= m->m_len;
                m->m_len = 0;
                m = m->m_next;
            } else {
                m->m_len -= length;
                m->m_data += length;
                length = 0;
            }
        }
        if (mp->m_flags & M_PKTHDR)
            mp->m_pkthdr.len -= request - length;
        return;
    }
    // From the end: cut the mbuf where the kept data ends and free the ones after it;
    // the first mbuf (with the packet header) always stays.
    length = -length;
    // count is the number of bytes kept. Example: 100 and 50, request -70. count is 80, the first
    // mbuf is cut to 80 and the second is freed. Trimming everything leaves the first mbuf empty.
    int count = std::max(0, m_length(mp) - length);
    if (mp->m_flags & M_PKTHDR)
        mp->m_pkthdr.len = count;
    for (mbuf* m = mp; m; m = m->m_next) {
        if (m->m_len >= count) {
            m->m_len = count;
            m_freem(m->m_next);
            m->m_next = nullptr;
            return;
        }
        count -= m->m_len;
    }
}

mbuf* m_pullup(mbuf* n, int length)
{
    if (!n)
        return nullptr;
    if (length <= n->m_len)
        return n;
    if (length > MHLEN) {
        m_freem(n);
        return nullptr;
    }
    mbuf* m;
    // Pull into the first mbuf when it has room behind its data; else into a new one.
    if (!(n->m_flags & M_EXT) && (n->m_data - n->m_dat) + length < MLEN && n->m_next) {
        m = n;
        n = n->m_next;
        length -= m->m_len;
    } else {
        m = m_get(M_DONTWAIT, n->m_type);
        if (!m) {
            m_freem(n);
            return nullptr;
        }
        if (n->m_flags & M_PKTHDR)
            m_move_pkthdr(m, n);
    }
    int space = static_cast<int>((m->m_dat + MLEN) - (m->m_data + m->m_len));
    do {
        // Moves up to max_protohdr bytes even when fewer are asked for. Example: length 20, a new
        // header mbuf with 210 bytes free and a 100-byte source: 40 bytes move.
        const int count = std::min({std::max(length, max_protohdr), space, n->m_len});
        std::memcpy(m->m_data + m->m_len, n->m_data, static_cast<size_t>(count));
        length -= count;
        m->m_len += count;
        n->m_len -= count;
        space -= count;
        if (n->m_len)
            n->m_data += count;
        else
            n = m_free(n);
    } while (length > 0 && n);
    if (length > 0) {
        // The chain was shorter: m may still link to mbufs freed above.
        m->m_next = nullptr;
        m_freem(m);
        m_freem(n);
        return nullptr;
    }
    m->m_next = n;
    return m;
}

void m_move_pkthdr(mbuf* to, mbuf* from)
{
    // Keeps `to`'s cluster and restarts its data at the start of its area. The tags now belong to
    // `to` alone.
    to->m_flags = (from->m_flags & M_COPYFLAGS) | (to->m_flags & M_EXT);
    to->m_data = M_START(to);
    to->m_pkthdr = from->m_pkthdr;
    from->m_pkthdr.tags = nullptr;
    from->m_flags &= ~M_PKTHDR;
}

bool m_dup_pkthdr(mbuf* to, const mbuf* from, int how)
{
    to->m_flags = (from->m_flags & M_COPYFLAGS) | (to->m_flags & M_EXT);
    to->m_data = M_START(to);
    to->m_pkthdr = from->m_pkthdr;
    // The struct copy took `from`'s tag pointer, so it is cleared before the copy. On failure `to`
    // has no tags.
    to->m_pkthdr.tags = nullptr;
    return m_tag_copy_chain(to, from, how);
}

}  // namespace xtcp
