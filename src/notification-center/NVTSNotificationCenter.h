// The process-wide bus of named notifications. A poster hands a name and a user info; every
// callback registered for that name runs at once, on the posting thread, in registration order.
// Delivery walks a copy of the name's list taken under the table mutex, so callbacks may post
// (delivered nested), register (called from the next post on) or remove observers (a removed
// observer listed when the post began is still called by that post).
// Threads: any thread; the table mutex is never held while callbacks run.
#pragma once

#include <any>
#include <functional>
#include <list>
#include <map>
#include <memory>
#include <mutex>
#include <string>

// Key -> std::any holding a pointer to the poster's value (T* or const T*), valid only while
// the post runs. Read values with NVTSNotificationUserInfoValue<T>.
using NVTSNotificationUserInfo = std::map<std::string, std::any>;

// The value of key as const T*; empty when the key is missing, holds a null pointer or a
// pointer of another type.
template <class T>
const T* NVTSNotificationUserInfoValue(const NVTSNotificationUserInfo& userInfo, const std::string& key)
{
    const auto found = userInfo.find(key);
    if (found == userInfo.end())
        return nullptr;
    if (const auto* constValue = std::any_cast<const T*>(&found->second))
        return *constValue;
    if (const auto* value = std::any_cast<T*>(&found->second))
        return *value;
    return nullptr;
}

using NVTSNotificationCallback = std::function<void(const NVTSNotificationUserInfo&)>;

struct NVTSNotificationObserver {
    NVTSNotificationCallback mCallback;
};

class NVTSNotificationCenter {
public:
    using observer_list_t = std::list<NVTSNotificationObserver>;
    // What addObserver returns; a value-initialised position designates no entry.
    using observer_itr_t = observer_list_t::iterator;
    using notification_map_t = std::map<std::string, observer_list_t>;
    using notification_itr_t = notification_map_t::iterator;
    using notification_const_itr_t = notification_map_t::const_iterator;

    NVTSNotificationCenter() = default;
    NVTSNotificationCenter(const NVTSNotificationCenter&) = delete;
    NVTSNotificationCenter& operator=(const NVTSNotificationCenter&) = delete;

    // Any thread; concurrent first calls create one center.
    static std::shared_ptr<NVTSNotificationCenter> defaultNotificationCenter();

    // An empty callback is refused (value-initialised position).
    observer_itr_t addObserver(const std::string& name, NVTSNotificationCallback callback);
    // At the end position (a name without an entry) nothing is added.
    observer_itr_t addObserver(NVTSNotificationCallback callback, notification_itr_t position);

    // A position that is not in the name's list (one already removed, one of another name, a
    // value-initialised one) changes nothing.
    void removeObserver(const std::string& name, observer_itr_t observer);
    void removeObserver(notification_itr_t position, observer_itr_t observer);
    void removeObserver(observer_itr_t observer);
    // Erases the name's entry: posting the name then reports that it does not exist.
    void removeAllObservers(const std::string& name);
    void removeAllObservers(notification_itr_t position);

    // False, with a warning, when the name has no entry (never registered, or erased).
    bool postNotification(const std::string& name, const NVTSNotificationUserInfo& userInfo) const;
    bool postNotification(notification_const_itr_t position, const NVTSNotificationUserInfo& userInfo) const;

    // The name's entry; the end position when it has none.
    notification_itr_t getNotificationIterator(const std::string& name);

private:
    static bool EraseFromList(observer_list_t& list, observer_itr_t observer);

    static std::shared_ptr<NVTSNotificationCenter> _defaultCenter;
    mutable std::mutex mMutex;
    notification_map_t mNotifications;
};
