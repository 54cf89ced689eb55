// The mbuf pool: NMBUFS blocks in one static area, and the cluster pool beside it, each
// with a lock-free list of its free blocks (see BlockList), so that the threads of a
// connection never wait on each other for packet memory.
#include <atomic>
#include <cstddef>
#include <cstring>

#include "xtcp/stack/buffers/block_list.h"
#include "xtcp/stack/buffers/mbuf.h"
#include "xtcp/stack/runtime/xtcp_debug.h"

namespace xtcp {

int max_linkhdr = 0;
int max_protohdr = 0;

namespace {

alignas(256) mbuf g_pool[NMBUFS];
BlockList<NMBUFS> g_mbufs;
alignas(64) char g_clusters[NMBCLUSTERS][MCLBYTES];
BlockList<NMBCLUSTERS> g_freeClusters;
std::atomic<unsigned long> g_allocCount{0};
std::atomic<unsigned long> g_freeCount{0};

// The block index of m, or -1 when m is not a block of the pool.
int block_index(const mbuf* m)
{
    const auto address = reinterpret_cast<uintptr_t>(m);
    const auto first = reinterpret_cast<uintptr_t>(&g_pool[0]);
    if (address < first || address >= first + sizeof(g_pool) || (address - first) % sizeof(mbuf) != 0)
        return -1;
    return static_cast<int>((address - first) / sizeof(mbuf));
}

int cluster_index(const char* buffer)
{
    const auto address = reinterpret_cast<uintptr_t>(buffer);
    const auto first = reinterpret_cast<uintptr_t>(&g_clusters[0][0]);
    if (address < first || address >= first + sizeof(g_clusters) || (address - first) % MCLBYTES != 0)
        return -1;
    return static_cast<int>((address - first) / MCLBYTES);
}

}  // namespace

void mbuf_init()
{
    g_mbufs.reset();
    g_freeClusters.reset();
    g_allocCount.store(0);
    g_freeCount.store(0);
}

void mbuf_fini() {}

mbuf* m_alloc()
{
    const int index = g_mbufs.take();
    if (index < 0) {
        xtcpDebug("!!!!! Not enough memory for mbufs\n !!!!!");
        return nullptr;
    }
    g_allocCount.fetch_add(1, std::memory_order_relaxed);
    mbuf* m = &g_pool[index];
    std::memset(static_cast<void*>(m), 0, offsetof(mbuf, m_dat));
    return m;
}

int mbuf_inuse()
{
    return g_mbufs.in_use();
}

int mbuf_clusters_inuse()
{
    return g_freeClusters.in_use();
}

mbuf_stats mbuf_statistics()
{
    const int reached = g_mbufs.reached();
    return mbuf_stats{g_allocCount.load(), g_freeCount.load(), reached > 0 ? 0 : NMBUFS, reached - 1};
}

bool m_clget(mbuf* m)
{
    if (m->m_flags & M_EXT)
        return false;
    const int index = g_freeClusters.take();
    if (index < 0)
        return false;
    m->m_extbuf = g_clusters[index];
    m->m_flags |= M_EXT;
    m->m_data = m->m_extbuf;
    return true;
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
    // Read before the block goes back: another thread may take it at once.
    const char* const cluster = (m->m_flags & M_EXT) ? m->m_extbuf : nullptr;
    if (!g_mbufs.give(index)) {
        panic("m_free: mbuf freed twice");
        return nullptr;
    }
    if (cluster) {
        const int clusterIndex = cluster_index(cluster);
        if (clusterIndex < 0 || !g_freeClusters.give(clusterIndex))
            panic("m_free: not a cluster in use");
    }
    g_freeCount.fetch_add(1, std::memory_order_relaxed);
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
