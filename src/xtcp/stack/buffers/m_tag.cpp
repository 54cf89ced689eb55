// Packet tags on a packet header: a singly linked list of heap records, each followed
// by its payload.
#include <cstdlib>
#include <cstring>

#include "xtcp/stack/buffers/mbuf.h"

namespace xtcp {

// The free routine m_tag_alloc stores in each record. One free releases the record and its
// payload, since both come from a single malloc.
void _m_tag_free(m_tag* t)
{
    std::free(t);
}

m_tag* m_tag_alloc(uint32_t cookie, int type, int length, int)
{
    // The last argument is ignored. The length must fit the 16-bit m_tag_len, and the payload at t
    // + 1 is left uninitialised.
    if (length < 0 || length > 0xFFFF)
        return nullptr;
    auto* t = static_cast<m_tag*>(std::malloc(sizeof(m_tag) + static_cast<size_t>(length)));
    if (!t)
        return nullptr;
    t->m_tag_link = nullptr;
    t->m_tag_id = static_cast<uint16_t>(type);
    t->m_tag_len = static_cast<uint16_t>(length);
    t->m_tag_cookie = cookie;
    t->m_tag_free = _m_tag_free;
    return t;
}

void m_tag_free(m_tag* t)
{
    // Goes through the record's own free routine rather than calling free directly.
    t->m_tag_free(t);
}

void m_tag_prepend(mbuf* m, m_tag* t)
{
    t->m_tag_link = m->m_pkthdr.tags;
    m->m_pkthdr.tags = t;
}

// Walking a pointer to each link handles the head and the middle alike. A tag not on the list
// leaves the list unchanged.
void m_tag_unlink(mbuf* m, m_tag* t)
{
    for (m_tag** link = &m->m_pkthdr.tags; *link; link = &(*link)->m_tag_link) {
        if (*link == t) {
            *link = t->m_tag_link;
            t->m_tag_link = nullptr;
            return;
        }
    }
}

void m_tag_delete(mbuf* m, m_tag* t)
{
    m_tag_unlink(m, t);
    m_tag_free(t);
}

void m_tag_delete_chain(mbuf* m, m_tag* t)
{
    // Deletes from t to the end of the list, or the whole list when t is null. The tags behind p
    // go first, one at a time, then p itself.
    m_tag* p = t ? t : m->m_pkthdr.tags;
    if (!p)
        return;
    while (m_tag* q = p->m_tag_link)
        m_tag_delete(m, q);
    m_tag_delete(m, p);
}

m_tag* m_tag_copy(const m_tag* t, int how)
{
    m_tag* p = m_tag_alloc(t->m_tag_cookie, t->m_tag_id, t->m_tag_len, how);
    // The payload is the m_tag_len bytes stored right behind the record.
    if (p)
        std::memcpy(p + 1, t + 1, t->m_tag_len);
    return p;
}

bool m_tag_copy_chain(mbuf* to, const mbuf* from, int how)
{
    // Copies are appended behind the tags `to` already has. Example: `to` holds A and `from` holds
    // B and C, giving A, B', C'.
    m_tag** tail = &to->m_pkthdr.tags;
    while (*tail)
        tail = &(*tail)->m_tag_link;
    for (const m_tag* t = from->m_pkthdr.tags; t; t = t->m_tag_link) {
        m_tag* copy = m_tag_copy(t, how);
        if (!copy) {
            // A failed copy deletes all of `to`'s tags, including those it held before.
            m_tag_delete_chain(to, nullptr);
            return false;
        }
        *tail = copy;
        tail = &copy->m_tag_link;
    }
    return true;
}

}  // namespace xtcp
