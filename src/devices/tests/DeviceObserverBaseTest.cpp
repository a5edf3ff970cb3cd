// The device observer base: announcements through "Device ObserverNotification".
#include "devices/NVTSDeviceObserverBase.h"

#include <gtest/gtest.h>

namespace {

// The smallest concrete observer: it fills in the pure lifecycle methods so that the base class
// can be tested alone.
class TestDeviceObserver : public NVTSDeviceObserverBase {
public:
    TestDeviceObserver() : NVTSDeviceObserverBase("Test Device Observer") {}
    NVAVResult Init() override { return 1; }
    void Deinit() override {}
    bool IsInitialized() override { return true; }
};

// Checks the key and type of each announcement and keeps its value, so a test can compare the
// whole sequence received.
struct Recorder : KVObserver {
    void UpdateObserver(NVAVObjectID, NVAVPropertyKVPair pair, KVCProperty*) override {
        EXPECT_EQ(pair.key, NVTSDeviceObserverBase::kDeviceObserverNotification);
        EXPECT_EQ(pair.type, NVAVPropertyType::Integer);
        values.push_back(pair.intValue);
    }
    std::vector<int64_t> values;
};

TEST(DeviceObserverBase, NotifyChangesReachesAttachedObserversEveryTimeWhileEnabled) {
    TestDeviceObserver observer;
    EXPECT_EQ(observer.GetNotification(), NVTSDeviceNotificationNone);
    EXPECT_EQ(observer.GetFriendlyName(), "Test Device Observer");
    Recorder once, twice;
    EXPECT_EQ(observer.AttachObserver(&once), 1);
    EXPECT_EQ(observer.AttachObserver(&twice), 1);
    EXPECT_EQ(observer.AttachObserver(&twice), 1);  // one registration

    observer.NotifyChanges();
    observer.NotifyChanges();
    // The kind is still None, sent as 0. Both calls arrive although the value did not change, and
    // the doubly attached recorder gets each one once.
    EXPECT_EQ(once.values, (std::vector<int64_t>{0, 0}));
    EXPECT_EQ(twice.values, (std::vector<int64_t>{0, 0}));

    // An announcement made while disabled is dropped, not kept for later: the count is still 2
    // after enabling again.
    observer.SetEnabled(false);
    observer.NotifyChanges();
    EXPECT_EQ(once.values.size(), 2u);
    observer.SetEnabled(true);

    EXPECT_EQ(observer.DetachObserver(&twice), 1);
    observer.SetNotification(NVTSDeviceNotification(7));
    EXPECT_TRUE(once.values.size() == 2u);  // setting the kind announces nothing
    observer.NotifyChanges();
    // The value sent is the kind set at the time of the call, here 7.
    EXPECT_EQ(once.values, (std::vector<int64_t>{0, 0, 7}));
    // The detached recorder keeps its two old values and misses the 7.
    EXPECT_EQ(twice.values.size(), 2u);
    EXPECT_EQ(observer.DetachObserver(&once), 1);

    // Read-only: a set from outside stores nothing, a read answers 0 whatever is pending.
    observer.SetIntProperty(NVTSDeviceObserverBase::kDeviceObserverNotification, 5);
    EXPECT_EQ(observer.GetIntProperty(NVTSDeviceObserverBase::kDeviceObserverNotification), 0);
    EXPECT_TRUE(observer.IsReadOnlyProperty(NVTSDeviceObserverBase::kDeviceObserverNotification));
}

}  // namespace
