// Intrusive lists in the manner of the BSD kernel's <sys/queue.h>: a LIST (head with the
// first element; each element links to the next and to the previous element's next
// field) and a TAILQ (the same, with the head also pointing at the last next field, so
// appending is constant-time). The link member is named as a template argument:
//     list_insert_head<&inpcb::inp_hash>(bucket, inp);
#pragma once

namespace xtcp {

template <typename T>
struct list_entry {
    T* le_next = nullptr;
    T** le_prev = nullptr;
};

template <typename T>
struct list_head {
    T* lh_first = nullptr;
};

template <auto Link, typename T>
inline void list_insert_head(list_head<T>& head, T* elm)
{
    list_entry<T>& e = elm->*Link;
    e.le_next = head.lh_first;
    if (e.le_next)
        (e.le_next->*Link).le_prev = &e.le_next;
    head.lh_first = elm;
    e.le_prev = &head.lh_first;
}

// Inserts elm behind listelm.
template <auto Link, typename T>
inline void list_insert_after(T* listelm, T* elm)
{
    list_entry<T>& l = listelm->*Link;
    list_entry<T>& e = elm->*Link;
    e.le_next = l.le_next;
    if (e.le_next)
        (e.le_next->*Link).le_prev = &e.le_next;
    l.le_next = elm;
    e.le_prev = &l.le_next;
}

template <auto Link, typename T>
inline void list_remove(T* elm)
{
    list_entry<T>& e = elm->*Link;
    if (e.le_next)
        (e.le_next->*Link).le_prev = e.le_prev;
    if (e.le_prev)
        *e.le_prev = e.le_next;
    e.le_next = nullptr;
    e.le_prev = nullptr;
}

template <typename T>
struct tailq_entry {
    T* tqe_next = nullptr;
    T** tqe_prev = nullptr;
};

template <typename T>
struct tailq_head {
    T* tqh_first = nullptr;
    T** tqh_last = &tqh_first;

    tailq_head() = default;
    // The last link points into the head itself: a head is never copied.
    tailq_head(const tailq_head&) = delete;
    tailq_head& operator=(const tailq_head&) = delete;

    void init()
    {
        tqh_first = nullptr;
        tqh_last = &tqh_first;
    }
    bool empty() const { return tqh_first == nullptr; }
};

template <auto Link, typename T>
inline void tailq_insert_tail(tailq_head<T>& head, T* elm)
{
    tailq_entry<T>& e = elm->*Link;
    e.tqe_next = nullptr;
    e.tqe_prev = head.tqh_last;
    *head.tqh_last = elm;
    head.tqh_last = &e.tqe_next;
}

template <auto Link, typename T>
inline void tailq_insert_head(tailq_head<T>& head, T* elm)
{
    tailq_entry<T>& e = elm->*Link;
    e.tqe_next = head.tqh_first;
    if (e.tqe_next)
        (e.tqe_next->*Link).tqe_prev = &e.tqe_next;
    else
        head.tqh_last = &e.tqe_next;
    head.tqh_first = elm;
    e.tqe_prev = &head.tqh_first;
}

template <auto Link, typename T>
inline void tailq_insert_after(tailq_head<T>& head, T* listelm, T* elm)
{
    tailq_entry<T>& l = listelm->*Link;
    tailq_entry<T>& e = elm->*Link;
    e.tqe_next = l.tqe_next;
    if (e.tqe_next)
        (e.tqe_next->*Link).tqe_prev = &e.tqe_next;
    else
        head.tqh_last = &e.tqe_next;
    l.tqe_next = elm;
    e.tqe_prev = &l.tqe_next;
}

template <auto Link, typename T>
inline void tailq_remove(tailq_head<T>& head, T* elm)
{
    tailq_entry<T>& e = elm->*Link;
    if (e.tqe_next)
        (e.tqe_next->*Link).tqe_prev = e.tqe_prev;
    else
        head.tqh_last = e.tqe_prev;
    *e.tqe_prev = e.tqe_next;
    e.tqe_next = nullptr;
    e.tqe_prev = nullptr;
}

template <auto Link, typename T>
inline T* tailq_next(const T* elm)
{
    return (elm->*Link).tqe_next;
}

// The last element, found by a walk: the lists that ask for it (a host-cache bucket of
// at most 30 entries) are short.
template <auto Link, typename T>
inline T* tailq_last(const tailq_head<T>& head)
{
    if (!head.tqh_first)
        return nullptr;
    T* last = head.tqh_first;
    while ((last->*Link).tqe_next)
        last = (last->*Link).tqe_next;
    return last;
}

}  // namespace xtcp
