/*
 * Keeps a map from names to observer lists and delivers each post from a copy of one list. The map
 * is read and changed under mMutex, which is not recursive; callbacks run after it is released, so
 * they can call back into the center without deadlock. Registering by name creates the entry, and
 * the entry outlives its last observer until removeAllObservers erases it. Whether the entry
 * exists, not whether anyone listens, decides a post's result. The forms taking a map position
 * skip the name lookup and need a position whose entry has not been erased.
 */
#include "notification-center/NVTSNotificationCenter.h"

#include "portable-core/log/DebugPrint.h"

#include <vector>

NPL_DBG_MODULE("NVTSNotificationCenter");

std::shared_ptr<NVTSNotificationCenter> NVTSNotificationCenter::_defaultCenter;

std::shared_ptr<NVTSNotificationCenter> NVTSNotificationCenter::defaultNotificationCenter()
{
    // The check and the creation share one lock, so two first callers cannot both find the pointer
    // empty.
    static std::mutex creationMutex;
    std::lock_guard<std::mutex> lock(creationMutex);
    if (!_defaultCenter)
        _defaultCenter = std::make_shared<NVTSNotificationCenter>();
    return _defaultCenter;
}

NVTSNotificationCenter::observer_itr_t NVTSNotificationCenter::addObserver(const std::string& name,
                                                                           NVTSNotificationCallback callback)
{
    // Calling an empty std::function throws, so it is stopped here, before operator[] below could
    // create an entry for the name.
    if (!callback) {
        NPL_ERR("empty callback for notification <%s> refused", name.c_str());
        return {};
    }
    std::lock_guard<std::mutex> lock(mMutex);
    auto& list = mNotifications[name];
    // insert gives back the new element's position, which stays valid while other list elements
    // come and go.
    return list.insert(list.end(), NVTSNotificationObserver{std::move(callback)});
}

NVTSNotificationCenter::observer_itr_t NVTSNotificationCenter::addObserver(NVTSNotificationCallback callback,
                                                                           notification_itr_t position)
{
    if (!callback)
        return {};
    std::lock_guard<std::mutex> lock(mMutex);
    if (position == mNotifications.end())
        return {};
    auto& list = position->second;
    return list.insert(list.end(), NVTSNotificationObserver{std::move(callback)});
}

// The caller must hold mMutex. The return right after the erase is needed, as the loop could not
// step on from an erased element.
bool NVTSNotificationCenter::EraseFromList(observer_list_t& list, observer_itr_t observer)
{
    // Searched rather than erased blindly, so a stale or foreign position cannot corrupt a list.
    for (auto it = list.begin(); it != list.end(); ++it) {
        if (it == observer) {
            list.erase(it);
            return true;
        }
    }
    return false;
}

void NVTSNotificationCenter::removeObserver(const std::string& name, observer_itr_t observer)
{
    std::lock_guard<std::mutex> lock(mMutex);
    // find, not operator[]: removing under an unknown name must not create an entry that later
    // posts would take as existing.
    const auto found = mNotifications.find(name);
    if (found != mNotifications.end())
        EraseFromList(found->second, observer);
}

void NVTSNotificationCenter::removeObserver(notification_itr_t position, observer_itr_t observer)
{
    std::lock_guard<std::mutex> lock(mMutex);
    if (position != mNotifications.end())
        EraseFromList(position->second, observer);
}

void NVTSNotificationCenter::removeObserver(observer_itr_t observer)
{
    std::lock_guard<std::mutex> lock(mMutex);
    for (auto& [name, list] : mNotifications)
        if (EraseFromList(list, observer))
            return;
}

void NVTSNotificationCenter::removeAllObservers(const std::string& name)
{
    // Map positions obtained earlier for this name end with the entry; registering the name again
    // makes a new one.
    std::lock_guard<std::mutex> lock(mMutex);
    mNotifications.erase(name);
}

void NVTSNotificationCenter::removeAllObservers(notification_itr_t position)
{
    std::lock_guard<std::mutex> lock(mMutex);
    if (position != mNotifications.end())
        mNotifications.erase(position);
}

bool NVTSNotificationCenter::postNotification(const std::string& name, const NVTSNotificationUserInfo& userInfo) const
{
    std::vector<NVTSNotificationCallback> callbacks;
    bool exists = false;
    {
        std::lock_guard<std::mutex> lock(mMutex);
        const auto found = mNotifications.find(name);
        if (found != mNotifications.end()) {
            // Kept apart from the number of callbacks, because an entry whose list is empty still
            // counts as a successful post.
            exists = true;
            callbacks.reserve(found->second.size());
            for (const auto& observer : found->second)
                callbacks.push_back(observer.mCallback);
        }
    }
    if (!exists) {
        NPL_WRN("Notification <%s> does not exist", name.c_str());
        return false;
    }
    // An exception from a callback goes on to the poster, and the callbacks after it are not
    // called.
    for (const auto& callback : callbacks)
        callback(userInfo);
    return true;
}

bool NVTSNotificationCenter::postNotification(notification_const_itr_t position,
                                              const NVTSNotificationUserInfo& userInfo) const
{
    std::vector<NVTSNotificationCallback> callbacks;
    bool exists = false;
    {
        std::lock_guard<std::mutex> lock(mMutex);
        if (position != mNotifications.cend()) {
            exists = true;
            for (const auto& observer : position->second)
                callbacks.push_back(observer.mCallback);
        }
    }
    if (!exists) {
        // The end position has no name to print, so a fixed text takes its place.
        NPL_WRN("Notification <%s> does not exist", "(end position)");
        return false;
    }
    for (const auto& callback : callbacks)
        callback(userInfo);
    return true;
}

NVTSNotificationCenter::notification_itr_t NVTSNotificationCenter::getNotificationIterator(const std::string& name)
{
    std::lock_guard<std::mutex> lock(mMutex);
    // An end result stays the end position even when the name is registered later, so the caller
    // has to ask again.
    return mNotifications.find(name);
}
