// An intrusive doubly linked list (first, last, count) whose elements carry their own links, and
// the locker that does not lock, for lists that one thread owns.
//
// Threads: as the locker says; with CBarebonesFakeLocker the owner serialises all use.
#pragma once

#include <cstdint>

template <typename T>
struct TBarebonesListNode {
    T* owner = nullptr;
    T* next = nullptr;
    T* previous = nullptr;
};

struct CBarebonesFakeLocker {
    void Lock() {}
    void Unlock() {}
};

// T has a member `TBarebonesListNode<T> links`.
template <typename T, typename Locker = CBarebonesFakeLocker>
class TBarebonesList {
public:
    TBarebonesList() = default;
    TBarebonesList(const TBarebonesList&) = delete;
    TBarebonesList& operator=(const TBarebonesList&) = delete;

    T* First() const { return m_first; }
    T* Last() const { return m_last; }
    int32_t Count() const { return m_count; }
    static T* Next(const T* element) { return element->links.next; }

    void Append(T* element)
    {
        m_locker.Lock();
        element->links.owner = element;
        element->links.next = nullptr;
        element->links.previous = m_last;
        if (m_last != nullptr)
            m_last->links.next = element;
        else
            m_first = element;
        m_last = element;
        ++m_count;
        m_locker.Unlock();
    }

    void Remove(T* element)
    {
        m_locker.Lock();
        if (element->links.previous != nullptr)
            element->links.previous->links.next = element->links.next;
        else
            m_first = element->links.next;
        if (element->links.next != nullptr)
            element->links.next->links.previous = element->links.previous;
        else
            m_last = element->links.previous;
        element->links = {};
        --m_count;
        m_locker.Unlock();
    }

    // Unlinks and deletes every element.
    void DeleteAll()
    {
        while (T* element = m_first) {
            Remove(element);
            delete element;
        }
    }

private:
    T* m_first = nullptr;
    T* m_last = nullptr;
    int32_t m_count = 0;
    Locker m_locker;
};
