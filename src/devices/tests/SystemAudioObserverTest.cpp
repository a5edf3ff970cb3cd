// The system-audio observer over the simulated audio hardware: what each device change posts,
// in which order, with which "moreComing" hint; the process-wide switch; listener failures;
// passes queued for an observer that is gone.
#include "core-audio/Simulation.h"
#include "device-support/tests/LogCapture.h"
#include "devices/NVTSAudioDevice.h"
#include "devices/NVTSDeviceObserverSystemAudio.h"
#include "dispatch/Simulation.h"
#include "notification-center/NVTSNotificationCenter.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace audio = CoreAudioSimulation;
using O = NVTSDeviceObserverSystemAudio;

namespace {

// A copy of one posted notification, so that tests can look at it after the callback has returned.
// For a change of default, paths stays empty and ids holds one entry.
struct Notice {
    std::string name;
    std::vector<std::string> ids;  // hardware ids of the listed devices, or the default's id
    std::vector<std::string> paths;
    bool moreComing;
};

// The fixture subscribes to all five system-audio notifications and appends each to notices in the
// order of posting. Tests change the simulated hardware, call settle() and then compare that list.
class SystemAudio : public LogCapture {
protected:
    void SetUp() override {
        LogCapture::SetUp();
        audio::reset();
        // Passes left on the queue by an earlier test run now, before this fixture has subscribed,
        // so they cannot end up in notices.
        DispatchSimulation::drainMainQueue();
        // The switch applies to the whole process, so a test that left it off would silence the
        // ones after it.
        O::EnableDeviceObserverCallback();
        auto center = NVTSNotificationCenter::defaultNotificationCenter();
        for (const std::string* name : {&O::SystemAudioInputsAddedNotification, &O::SystemAudioInputsRemovedNotification,
                                        &O::SystemAudioOutputsAddedNotification,
                                        &O::SystemAudioOutputsRemovedNotification,
                                        &O::SystemAudioOutputDefaultDeviceChanged}) {
            // The lambda keeps its own copy of the name, which it needs long after this loop has
            // ended.
            const std::string n = *name;
            registrations.emplace_back(n, center->addObserver(n, [this, n](const NVTSNotificationUserInfo& info) {
                Notice notice{n, {}, {}, false};
                const bool* more = NVTSNotificationUserInfoValue<bool>(info, O::MoreNotificationsComingKey);
                EXPECT_NE(more, nullptr);
                // A missing key fails the expectation above but is not dereferenced, so the test
                // goes on and reports the rest.
                notice.moreComing = more && *more;
                // The change of default goes under the outputs key too, since it concerns the
                // default output.
                const std::string& key = (n == O::SystemAudioInputsAddedNotification ||
                                          n == O::SystemAudioInputsRemovedNotification)
                                             ? O::SystemAudioInputsKey
                                             : O::SystemAudioOutputsKey;
                // Exactly two entries are allowed: the hint and the device data.
                EXPECT_EQ(info.size(), 2u);
                if (n == O::SystemAudioOutputDefaultDeviceChanged) {
                    // Here the key holds a single id string, whereas the added and removed
                    // notifications hold a device list under it.
                    const std::string* id = NVTSNotificationUserInfoValue<std::string>(info, key);
                    EXPECT_NE(id, nullptr);
                    if (id) notice.ids.push_back(*id);
                } else if (const auto* list = NVTSNotificationUserInfoValue<NVTSAudioDeviceBaseList>(info, key)) {
                    for (const auto& d : *list) {
                        notice.ids.push_back(d.mHardwareId);
                        notice.paths.push_back(d.mDevicePath);
                    }
                } else {
                    ADD_FAILURE() << "no list in " << n;
                }
                notices.push_back(notice);
            }));
        }
    }
    void TearDown() override {
        auto center = NVTSNotificationCenter::defaultNotificationCenter();
        // The lambdas capture this fixture, so they are removed before the drain below, which may
        // still run passes that post. The center needs both the name and the position that
        // addObserver returned.
        for (auto& [name, position] : registrations) center->removeObserver(name, position);
        O::EnableDeviceObserverCallback();
        audio::reset();
        DispatchSimulation::drainMainQueue();
        LogCapture::TearDown();
    }
    // Listener calls delivered, then the main queue's passes run.
    void settle() {
        // Waiting comes first because a listener call queues the pass: a drain before it could
        // miss a late one, and the test would read notices too early. A failed ASSERT leaves only
        // this helper, not the test.
        ASSERT_TRUE(audio::waitForNotifications());
        DispatchSimulation::drainMainQueue();
    }
    // The expected device path is the object id in decimal, so a path tells two devices apart even
    // if they share a hardware id.
    static std::string path(AudioObjectID id) { return std::to_string(id); }

    std::vector<std::pair<std::string, NVTSNotificationCenter::observer_itr_t>> registrations;
    std::vector<Notice> notices;
};

// Plugs the built-in speakers and makes them the default output, the starting point of most tests
// here. The id is returned for tests that later remove the speakers or make them fail.
AudioObjectID addDefaultSpeakers() {
    const AudioObjectID speakers = audio::addDevice(audio::builtInSpeakers());
    audio::setDefaultDevice(kAudioHardwarePropertyDefaultOutputDevice, speakers);
    return speakers;
}

TEST_F(SystemAudio, ListsInputsAndOutputsWithTheDefaultOutputLast) {
    const AudioObjectID speakers = addDefaultSpeakers();
    const AudioObjectID mic = audio::addDevice(audio::usbMicrophone());
    const NVTSAudioDeviceBaseList outputs = NVTSAudioDevice::EnumOutputs();
    // One output device gives two entries: the plain one, and a second with a suffix on its id
    // that stands for the default.
    ASSERT_EQ(outputs.size(), 2u);
    EXPECT_EQ(outputs[0].mHardwareId, "builtin-speakers");
    EXPECT_FALSE(outputs[0].mIsSystemDefaultDevice);
    EXPECT_EQ(outputs[1].mHardwareId, "builtin-speakers@@SystemDefaultDevice@@");
    // The default entry still carries the object id of the speakers as its path, although its
    // hardware id has the suffix.
    EXPECT_EQ(outputs[1].mDevicePath, path(speakers));
    EXPECT_TRUE(outputs[1].mIsSystemDefaultDevice);
    const NVTSAudioDeviceBaseList inputs = NVTSAudioDevice::EnumInputs();
    ASSERT_EQ(inputs.size(), 1u);
    EXPECT_EQ(inputs[0].mName, "USB Microphone");
    EXPECT_EQ(inputs[0].mDevicePath, path(mic));
    EXPECT_EQ(int(inputs[0].mTerminalType), 0);  // not set for inputs
    // Two empty ids count as a match, and a difference in case alone is enough to reject a pair.
    EXPECT_TRUE(NVTSAudioDevice::IsMicOutIDCorrespondingToMicInID("", ""));
    EXPECT_FALSE(NVTSAudioDevice::IsMicOutIDCorrespondingToMicInID("Mic", "mic"));
}

// With no output that can be the default (only a virtual one), the list has no default entry and
// that is no failure; a default that cannot be described is one.
TEST_F(SystemAudio, NoDefaultOutputIsNoFailureButAnUndescribedOneIs) {
    auto loopBack = audio::virtualDevice("Loop Back", "loop-back");
    // With this flag off the only output cannot become the default, so one entry is expected and
    // no error in the log.
    loopBack.canBeDefault = false;
    audio::addDevice(loopBack);
    EXPECT_EQ(NVTSAudioDevice::EnumOutputs().size(), 1u);
    EXPECT_FALSE(has("DefaultOutputDeviceDescriptor returned no device", eDbgPrintLevelError));
    EXPECT_FALSE(has("failed", eDbgPrintLevelError));
    const AudioObjectID speakers = addDefaultSpeakers();
    // Failing the streams query takes away the plain speakers entry and the default entry
    // together. Of the three entries there would be, only the loop-back one remains.
    audio::failProperty(speakers, kAudioDevicePropertyStreams, kAudioHardwareUnspecifiedError);
    EXPECT_EQ(NVTSAudioDevice::EnumOutputs().size(), 1u);  // the speakers themselves are not listed either
    EXPECT_TRUE(has("DefaultOutputDeviceDescriptor returned no device", eDbgPrintLevelError));
}

TEST_F(SystemAudio, HotPlugPostsInputsThenOutputsAndMovingTheDefaultOnlyTheDefault) {
    addDefaultSpeakers();
    O observer;
    ASSERT_EQ(observer.Init(), 1);
    EXPECT_TRUE(observer.IsInitialized());

    auto headset = audio::headphones("Headset", "usb-headset");
    // One input channel makes the headset both an input and an output, so a single plug has to
    // produce two notifications.
    headset.inputChannels = 1;
    const AudioObjectID id = audio::addDevice(headset);
    settle();
    ASSERT_EQ(notices.size(), 2u);
    EXPECT_EQ(notices[0].name, O::SystemAudioInputsAddedNotification);
    EXPECT_EQ(notices[0].ids, std::vector<std::string>{"usb-headset"});
    // The hint is true while another notification of the same pass follows and false on the last
    // one, so a receiver can put off its work until then.
    EXPECT_TRUE(notices[0].moreComing);
    EXPECT_EQ(notices[1].name, O::SystemAudioOutputsAddedNotification);
    EXPECT_EQ(notices[1].paths, std::vector<std::string>{path(id)});
    EXPECT_FALSE(notices[1].moreComing);

    // Clearing the list lets the next count cover the change of default alone.
    notices.clear();
    audio::setDefaultDevice(kAudioHardwarePropertyDefaultOutputDevice, id);
    settle();
    // No device came or went, so one notification is expected and no added or removed lists.
    ASSERT_EQ(notices.size(), 1u);
    EXPECT_EQ(notices[0].name, O::SystemAudioOutputDefaultDeviceChanged);
    EXPECT_EQ(notices[0].ids, std::vector<std::string>{"usb-headset@@SystemDefaultDevice@@"});
    EXPECT_FALSE(notices[0].moreComing);
}

TEST_F(SystemAudio, UnpluggingTheDefaultOutputListsItTwiceThenNamesTheNewDefault) {
    const AudioObjectID speakers = addDefaultSpeakers();
    const AudioObjectID phones = audio::addDevice(audio::headphones());
    O observer;
    ASSERT_EQ(observer.Init(), 1);
    audio::removeDevice(speakers);
    settle();
    // The removal and the default moving may come as one or two listener calls: later passes
    // find nothing new.
    ASSERT_EQ(notices.size(), 2u);
    EXPECT_EQ(notices[0].name, O::SystemAudioOutputsRemovedNotification);
    // The speakers were listed as themselves and as the default, so both entries disappear with
    // them.
    EXPECT_EQ(notices[0].ids,
              (std::vector<std::string>{"builtin-speakers", "builtin-speakers@@SystemDefaultDevice@@"}));
    EXPECT_TRUE(notices[0].moreComing);
    EXPECT_EQ(notices[1].name, O::SystemAudioOutputDefaultDeviceChanged);
    // The removal also moved the default to the headphones, reported after the removal and under
    // the suffixed id.
    EXPECT_EQ(notices[1].ids, std::vector<std::string>{"headphones@@SystemDefaultDevice@@"});
    (void)phones;
}

TEST_F(SystemAudio, TheSwitchHoldsPassesBackAndADeviceBackUnderANewIdIsRemovedAndAdded) {
    addDefaultSpeakers();
    const AudioObjectID dac = audio::addDevice(audio::headphones("DAC", "usb-dac"));
    O observer;
    ASSERT_EQ(observer.Init(), 1);

    // The device is swapped while the switch is off: the listeners may still be called, but
    // nothing may be posted.
    O::DisableDeviceObserverCallback();
    audio::removeDevice(dac);
    const AudioObjectID back = audio::addDevice(audio::headphones("DAC", "usb-dac"));
    settle();
    EXPECT_TRUE(notices.empty());
    // The rest of the test relies on this: the same hardware id has come back under a different
    // object id.
    ASSERT_NE(back, dac);

    O::EnableDeviceObserverCallback();
    // Another change is made after switching on, and its pass also picks up what was held back:
    // the added list has the returned device as well as the extra one.
    const AudioObjectID extra = audio::addDevice(audio::headphones("Extra", "extra"));
    settle();
    ASSERT_EQ(notices.size(), 2u);
    // Added is posted before removed. The DAC appears in both although its hardware id is
    // unchanged, so the comparison cannot go by that id alone.
    EXPECT_EQ(notices[0].name, O::SystemAudioOutputsAddedNotification);
    EXPECT_EQ(notices[0].paths, (std::vector<std::string>{path(back), path(extra)}));
    EXPECT_TRUE(notices[0].moreComing);
    EXPECT_EQ(notices[1].name, O::SystemAudioOutputsRemovedNotification);
    EXPECT_EQ(notices[1].paths, std::vector<std::string>{path(dac)});
    EXPECT_FALSE(notices[1].moreComing);
}

TEST_F(SystemAudio, AFailedRegistrationLeavesNoListenerAndAGoneObserverGetsNoPass) {
    addDefaultSpeakers();
    const AudioObjectID phones = audio::addDevice(audio::headphones());
    {
        // Only the listener for the device list is made to fail. Init() then has to report -5 and
        // take back what it had already registered.
        audio::failListener(kAudioObjectSystemObject, kAudioHardwarePropertyDevices, -1);
        O observer;
        EXPECT_EQ(observer.Init(), -5);
        EXPECT_FALSE(observer.IsInitialized());
        // The injected failure would otherwise also hit the second observer below, whose Init()
        // must succeed.
        audio::failListener(kAudioObjectSystemObject, kAudioHardwarePropertyDevices, 0);
        // The observer is still alive here, so a default-output listener left behind would make
        // this change post.
        audio::setDefaultDevice(kAudioHardwarePropertyDefaultOutputDevice, phones);
        settle();
        EXPECT_TRUE(notices.empty());  // the default-output listener was taken back
    }
    auto observer = std::make_unique<O>();
    ASSERT_EQ(observer->Init(), 1);
    audio::addDevice(audio::usbMicrophone());
    // settle() would run the pass at once. Waiting without draining leaves it on the queue, so
    // that the observer can go first.
    ASSERT_TRUE(audio::waitForNotifications());
    observer.reset();  // its pass is queued but not run
    DispatchSimulation::drainMainQueue();
    EXPECT_TRUE(notices.empty());
}

}  // namespace
