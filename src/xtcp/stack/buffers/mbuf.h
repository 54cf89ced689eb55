// Mbufs: the stack's packet memory. A fixed pool of NMBUFS blocks; each mbuf carries at
// most MLEN data bytes, or MHLEN behind a packet header, unless a cluster is attached
// (M_EXT): then its data lives in the cluster, MCLBYTES of its own, from a second fixed
// pool of NMBCLUSTERS. A cluster belongs to one mbuf and goes with it. Chains link mbufs
// of one packet or record through m_next.
//
// The capacities and the storage unit MSIZE are those of the classic 256-byte mbuf; on
// this 64-bit build the links and the packet header sit beside the data area, so a pool
// block is somewhat larger than MSIZE, which stays the unit of socket-buffer accounting.
#pragma once

#include <cstdint>

namespace xtcp {

struct xtcpConnection;

constexpr int MSIZE = 256;     // storage counted per mbuf in a socket buffer
constexpr int MLEN = 234;      // data bytes of a plain mbuf
constexpr int MHLEN = 210;     // data bytes of an mbuf with a packet header
constexpr int NMBUFS = 8192;   // blocks in the pool
constexpr int MCLBYTES = 2048;
constexpr int NMBCLUSTERS = 2048;
constexpr int M_COPYALL = 1000000000;  // m_copym: to the end of the chain

// m_flags
constexpr int M_EXT = 0x0001;
constexpr int M_PKTHDR = 0x0002;
constexpr int M_EOR = 0x0004;
constexpr int M_RDONLY = 0x0008;
constexpr int M_COPYFLAGS = M_PKTHDR | M_EOR | M_RDONLY;

// m_type: data, header and out-of-band data; any other type counts as control data.
constexpr short MT_DATA = 1;
constexpr short MT_HEADER = 2;
constexpr short MT_OOBDATA = 15;

// Allocation modes: every allocation here fails at once when the pool is empty.
constexpr int M_DONTWAIT = 1;
constexpr int M_TRYWAIT = 2;

struct m_tag {
    m_tag* m_tag_link;
    uint16_t m_tag_id;    // type
    uint16_t m_tag_len;   // payload bytes after the record
    uint32_t m_tag_cookie;
    void (*m_tag_free)(m_tag*);
};

struct pkthdr {
    xtcpConnection* rcvif;  // the connection whose UDP socket delivered the packet
    int len;                // total bytes of the packet
    void* header;
    int csum_flags;
    int csum_data;
    m_tag* tags;
};

struct mbuf {
    mbuf* m_next;
    mbuf* m_nextpkt;
    char* m_data;
    int m_len;
    int m_flags;
    short m_type;
    pkthdr m_pkthdr;  // meaningful only with M_PKTHDR
    char* m_extbuf;   // the cluster, with M_EXT
    char m_dat[MLEN];
};

// A packet-header mbuf's data area begins here, MHLEN bytes before the block's end.
inline char* m_pktdat(mbuf* m) { return m->m_dat + (MLEN - MHLEN); }
inline char* M_START(mbuf* m)
{
    return (m->m_flags & M_EXT) ? m->m_extbuf : (m->m_flags & M_PKTHDR) ? m_pktdat(m) : m->m_dat;
}
inline int M_SIZE(const mbuf* m) { return (m->m_flags & M_EXT) ? MCLBYTES : (m->m_flags & M_PKTHDR) ? MHLEN : MLEN; }
inline int M_LEADINGSPACE(mbuf* m) { return static_cast<int>(m->m_data - M_START(m)); }
inline int M_TRAILINGSPACE(mbuf* m) { return static_cast<int>((M_START(m) + M_SIZE(m)) - (m->m_data + m->m_len)); }
// A cluster has one owner, so an mbuf with one is as writable as one without.
inline bool M_WRITABLE(const mbuf* m) { return !(m->m_flags & M_RDONLY); }

// The data of an mbuf as bytes (reads and writes of fields go through explicit
// big-endian helpers, never through a struct laid over the bytes).
inline uint8_t* mtod(mbuf* m) { return reinterpret_cast<uint8_t*>(m->m_data); }
inline const uint8_t* mtod(const mbuf* m) { return reinterpret_cast<const uint8_t*>(m->m_data); }

extern int max_linkhdr;   // 0: no room is kept for a link header
extern int max_protohdr;  // raised to 40 by the TCP layer

// The pool (lock-free, any thread). mbuf_init sets it up with every block free (blocks
// are then handed out in index order, freed ones most recent first); mbuf_fini does
// nothing.
void mbuf_init();
void mbuf_fini();
mbuf* m_alloc();
// Statistics of the pool (for tests and diagnostics): blocks in use now, and the
// allocation and free counts and the lowest and highest index handed out so far.
int mbuf_inuse();
struct mbuf_stats {
    unsigned long mbuf_alloc_cnt;
    unsigned long mbuf_free_cnt;
    int mbuf_min_index;
    int mbuf_max_index;
};
mbuf_stats mbuf_statistics();

mbuf* m_get(int how, short type);
mbuf* m_gethdr(int how, short type);
// Attaches a cluster to an mbuf that has none, its data (still empty) at the cluster's
// start; false, the mbuf unchanged, when the cluster pool is empty.
bool m_clget(mbuf* m);
// Clusters in use now (for tests and diagnostics).
int mbuf_clusters_inuse();
// Frees one mbuf (its cluster, and its tags when it has a packet header) and returns the
// next.
mbuf* m_free(mbuf* m);
void m_freem(mbuf* m);
// Total data bytes of a chain.
int m_length(const mbuf* m);

// A chain holding buffer[0, length): a packet-header mbuf (its data `offset` bytes into
// its area) and plain mbufs. Data that does not fit the header mbuf's MHLEN - offset
// goes into mbufs with clusters (MCLBYTES each, the first less the offset) while the
// cluster pool has them, else into plain mbufs of MLEN. Null for a length below 1, an
// offset outside 0..MHLEN, or an empty mbuf pool.
mbuf* m_devget(const char* buffer, int length, int offset, xtcpConnection* rcvif);

// Copies [offset, offset + length) of the chain to out; false (nothing copied) when the
// range does not lie inside the chain.
bool m_copydata(const mbuf* m, int offset, int length, char* out);
// Writes data at offset, appending zero-filled mbufs where the chain is too short, and
// raises the packet length when the chain grew; false when the pool ran dry on the way.
bool m_copyback(mbuf* m, int offset, int length, const char* data);
// A new chain with a copy of [offset, offset + length) (M_COPYALL: to the end), with a
// copy of the packet header when the range starts at 0 of a packet-header chain; null
// when the range is outside the chain or the pool is empty.
mbuf* m_copym(mbuf* m, int offset, int length, int how);
// Trims length bytes from the front (positive) or the end (negative).
void m_adj(mbuf* m, int length);
// Makes the first length bytes contiguous in the first mbuf. Null (the chain freed) when
// length exceeds MHLEN, the chain is shorter, or the pool is empty.
mbuf* m_pullup(mbuf* m, int length);

void m_move_pkthdr(mbuf* to, mbuf* from);
bool m_dup_pkthdr(mbuf* to, const mbuf* from, int how);

// Packet tags (the stack makes none; these copy and free those a header carries).
m_tag* m_tag_alloc(uint32_t cookie, int type, int length, int how);
void m_tag_free(m_tag* t);
void _m_tag_free(m_tag* t);
void m_tag_prepend(mbuf* m, m_tag* t);
void m_tag_unlink(mbuf* m, m_tag* t);
void m_tag_delete(mbuf* m, m_tag* t);
void m_tag_delete_chain(mbuf* m, m_tag* t);
m_tag* m_tag_copy(const m_tag* t, int how);
bool m_tag_copy_chain(mbuf* to, const mbuf* from, int how);

}  // namespace xtcp
