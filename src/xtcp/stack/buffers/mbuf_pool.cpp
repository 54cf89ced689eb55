// The mbuf pool: NMBUFS blocks in one static area with a bitmap of blocks in use. The
// bitmap is scanned from the start, so low blocks are reused first.
#include <cstddef>
#include <cstring>
#include <mutex>

#include "xtcp/stack/buffers/mbuf.h"
#include "xtcp/stack/runtime/xtcp_debug.h"

namespace xtcp {

int max_linkhdr = 0;
int max_protohdr = 0;

namespace {

alignas(256) mbuf g_pool[NMBUFS];
uint32_t g_bitmap[NMBUFS / 32];
std::mutex g_memLock;  // "Mem": a leaf lock, never held across anything else
unsigned long g_allocCount = 0;
unsigned long g_freeCount = 0;
int g_minIndex = NMBUFS;
int g_maxIndex = -1;
int g_inUse = 0;

// The block index of m, or -1 when m is not a block of the pool.
int block_index(const mbuf* m)
{
    const auto address = reinterpret_cast<uintptr_t>(m);
    const auto first = reinterpret_cast<uintptr_t>(&g_pool[0]);
    if (address < first || address >= first + sizeof(g_pool) || (address - first) % sizeof(mbuf) != 0)
        return -1;
    return static_cast<int>((address - first) / sizeof(mbuf));
}

}  // namespace

void mbuf_init()
{
    std::lock_guard<std::mutex> hold(g_memLock);
    std::memset(g_bitmap, 0, sizeof(g_bitmap));
    g_allocCount = g_freeCount = 0;
    g_minIndex = NMBUFS;
    g_maxIndex = -1;
    g_inUse = 0;
}

void mbuf_fini() {}

mbuf* m_alloc()
{
    std::lock_guard<std::mutex> hold(g_memLock);
    for (int word = 0; word < NMBUFS / 32; ++word) {
        if (g_bitmap[word] == 0xFFFFFFFFu)
            continue;
        const int bit = __builtin_ctz(~g_bitmap[word]);
        g_bitmap[word] |= 1u << bit;
        const int index = word * 32 + bit;
        ++g_allocCount;
        ++g_inUse;
        if (index < g_minIndex)
            g_minIndex = index;
        if (index > g_maxIndex)
            g_maxIndex = index;
        mbuf* m = &g_pool[index];
        std::memset(static_cast<void*>(m), 0, offsetof(mbuf, m_dat));
        return m;
    }
    xtcpDebug("!!!!! Not enough memory for mbufs\n !!!!!");
    return nullptr;
}

int mbuf_inuse()
{
    std::lock_guard<std::mutex> hold(g_memLock);
    return g_inUse;
}

mbuf_stats mbuf_statistics()
{
    std::lock_guard<std::mutex> hold(g_memLock);
    return mbuf_stats{g_allocCount, g_freeCount, g_minIndex, g_maxIndex};
}

mbuf* m_get(int, short type)
{
    mbuf* m = m_alloc();
    if (!m)
        return nullptr;
    m->m_type = type;
    m->m_data = m->m_dat;
    return m;
}

mbuf* m_gethdr(int, short type)
{
    mbuf* m = m_alloc();
    if (!m)
        return nullptr;
    m->m_type = type;
    m->m_flags = M_PKTHDR;
    m->m_data = m_pktdat(m);
    return m;
}

mbuf* m_free(mbuf* m)
{
    const int index = block_index(m);
    if (index < 0) {
        panic("m_free: not an mbuf");
        return nullptr;
    }
    mbuf* next = m->m_next;
    if ((m->m_flags & M_PKTHDR) && m->m_pkthdr.tags)
        m_tag_delete_chain(m, nullptr);
    std::lock_guard<std::mutex> hold(g_memLock);
    const uint32_t bit = 1u << (index % 32);
    if (!(g_bitmap[index / 32] & bit)) {
        panic("m_free: mbuf freed twice");
        return nullptr;
    }
    g_bitmap[index / 32] &= ~bit;
    ++g_freeCount;
    --g_inUse;
    return next;
}

void m_freem(mbuf* m)
{
    while (m)
        m = m_free(m);
}

int m_length(const mbuf* m)
{
    int length = 0;
    for (; m; m = m->m_next)
        length += m->m_len;
    return length;
}

}  // namespace xtcp
