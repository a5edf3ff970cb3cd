// A counted pointer: one machine pointer holding exactly one reference on a non-null object.
//
// Threads: the referenced object may be shared across threads; one counted pointer object must
// not be assigned from two threads at once.
#pragma once

#include <cstddef>
#include <utility>

template <class T>
class CCountedPtr {
public:
    CCountedPtr() = default;
    CCountedPtr(std::nullptr_t) {}
    CCountedPtr(T* object) : m_object(object) { Ref(m_object); }
    CCountedPtr(const CCountedPtr& other) : m_object(other.m_object) { Ref(m_object); }
    template <class U>
    CCountedPtr(const CCountedPtr<U>& other) : m_object(other.get()) { Ref(m_object); }
    ~CCountedPtr() { reset(); }

    CCountedPtr& operator=(const CCountedPtr& other) { return assign(other.m_object); }
    CCountedPtr& operator=(T* object) { return assign(object); }

    // Empties the member before the release, so code running in the last release sees it null.
    void reset()
    {
        if (T* old = m_object) {
            m_object = nullptr;
            old->rc_Unref();
        }
    }

    T* get() const { return m_object; }
    T* operator->() const { return m_object; }
    T& operator*() const { return *m_object; }
    explicit operator bool() const { return m_object != nullptr; }

    friend bool operator==(const CCountedPtr& a, const CCountedPtr& b) { return a.m_object == b.m_object; }
    friend bool operator==(const CCountedPtr& a, const T* b) { return a.m_object == b; }

private:
    static void Ref(T* object)
    {
        if (object != nullptr)
            object->rc_Ref();
    }

    CCountedPtr& assign(T* object)
    {
        if (object == m_object)
            return *this;
        T* old = m_object;
        m_object = object;
        Ref(object);
        if (old != nullptr)
            old->rc_Unref();
        return *this;
    }

    T* m_object = nullptr;
};
