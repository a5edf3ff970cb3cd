// The control-surface service's level store, delayed save and device-type numbers, in process.
// The methods and notifications are judged over the wire by service_protocol_test.py.
#include "config-manager/NVTSEngineConfigurationManager.h"
#include "control-surface/NVTSPadlumeCommunicationService.h"
#include "control-surface/tests/WsTestClient.h"
#include "mixer-config/file/NVTSConfigurationFileManager.h"
#include "mixer-config/model/NVTSInputConfiguration.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QTimer>

#include <filesystem>

namespace {

using Amplitude = NVTSPadlumeCommunicationService::Amplitude;

// The application object is made on the first call and left alive for the rest of the process, so
// later tests reuse it. QApplication keeps references to argc and argv for its whole life, which
// is why they are static and not locals of the call.
void EnsureApplication()
{
    static int argc = 1;
    static char name[] = "control-surface-service-tests";
    static char* argv[] = {name, nullptr};
    if (!QApplication::instance())
        new QApplication(argc, argv);
}

TEST(PadlumeServiceLevels, StoreChangesOnlyAboveTheStep)
{
    struct Case {
        const char* name;
        Amplitude stored;
        Amplitude next;
        bool changed;
    };
    // The step is the float 0.01, which widened to double is about 0.00999999978. A difference
    // equal to it is no change, while 0.0101 is one. A single side is enough: 0.5 to 0.48 on the
    // right differs by 0.02 and stores the pair.
    const Case cases[] = {
        {"0.500 to 0.505", {0.5, 0.5}, {0.505, 0.5}, false},
        {"0.500 to 0.52", {0.5, 0.5}, {0.52, 0.5}, true},
        {"right only", {0.5, 0.5}, {0.5, 0.48}, true},
        {"exactly the single-precision step", {0.0, 0.0}, {double(0.01f), 0.0}, false},
        {"just above it", {0.0, 0.0}, {0.0101, 0.0}, true},
    };
    for (const auto& c : cases) {
        // The level under test sits at index 1; the nines at index 0 show whether a neighbouring
        // element was written by mistake.
        std::vector<Amplitude> levels = {{9, 9}, c.stored};
        EXPECT_EQ(NVTSPadlumeCommunicationService::StoreLevelAtArrayIndex(c.next, levels, 1), c.changed) << c.name;
        // A refused level must leave the stored one untouched. With 0.5 stored, 0.505 is dropped
        // and the element still holds 0.5.
        const Amplitude expected = c.changed ? c.next : c.stored;
        EXPECT_EQ(levels[1].left, expected.left) << c.name;
        EXPECT_EQ(levels[1].right, expected.right) << c.name;
        EXPECT_EQ(levels[0].left, 9) << c.name;
    }
    // An index just past the end counts as a change even when the new level is zero, and the
    // vector grows by one element to hold it.
    std::vector<Amplitude> empty;
    EXPECT_TRUE(NVTSPadlumeCommunicationService::StoreLevelAtArrayIndex({0, 0}, empty, 0));
    ASSERT_EQ(empty.size(), 1u);
}

// The test does not wait for the time-out: it calls performPendingSave itself at the points where
// the timer would run out, and checks the timer's settings separately.
TEST(PadlumeServiceSave, ABurstIsOneSaveOneSecondAfterItsFirstRequest)
{
    EnsureApplication();
    NVTSConfigurationFileManager::SetApplicationNames("Tessaro", "Tessaro", "Tessaro");
    const std::string path = NVTSConfigurationFileManager::sharedManager()->GetPersistentConfigurationFilePath();
    ASSERT_FALSE(path.empty());
    // A file left by an earlier run would fail the check that nothing is written before the
    // time-out, and would let the check after it pass without a write.
    std::filesystem::remove(path);

    auto manager = std::make_shared<NVTSEngineConfigurationManager>(nullptr);
    NVTSPadlumeCommunicationService service(manager, nullptr);

    // Requests at 0, 400 and 900 ms: the first starts the one timer, the others leave it running.
    service.saveMixerConfiguration();
    QTimer* timer = service.GetSaveMixerConfigTimer();
    ASSERT_NE(timer, nullptr);
    EXPECT_TRUE(timer->isSingleShot());
    EXPECT_EQ(timer->interval(), 1000);
    EXPECT_TRUE(timer->isActive());
    service.saveMixerConfiguration();
    service.saveMixerConfiguration();
    // The same pointer after three requests means that the later ones did not replace the timer,
    // so the second is counted from the first request.
    EXPECT_EQ(service.GetSaveMixerConfigTimer(), timer);
    EXPECT_FALSE(std::filesystem::exists(path));

    // At 1000 ms: one write, and the service is idle again.
    service.performPendingSave();
    EXPECT_TRUE(std::filesystem::exists(path));
    EXPECT_FALSE(service.GetSaveIsPending());

    // At 1100 ms: a new timer for the second write.
    std::filesystem::remove(path);
    service.saveMixerConfiguration();
    ASSERT_TRUE(service.GetSaveIsPending());
    EXPECT_TRUE(service.GetSaveMixerConfigTimer()->isActive());
    EXPECT_FALSE(std::filesystem::exists(path));
    service.performPendingSave();
    EXPECT_TRUE(std::filesystem::exists(path));

    // A pending save is dropped with the service.
    std::filesystem::remove(path);
    {
        NVTSPadlumeCommunicationService other(manager, nullptr);
        other.saveMixerConfiguration();
    }
    QCoreApplication::processEvents();
    EXPECT_FALSE(std::filesystem::exists(path));
}

}  // namespace

namespace {

// Runs the GUI thread's events until done() holds or five seconds have passed.
template <typename Done>
bool EventuallyTrue(Done done)
{
    // A pass ends when no events are pending or after about 20 ms, so the condition is asked again
    // often while the events it depends on are still delivered.
    QElapsedTimer clock;
    clock.start();
    while (!done() && clock.elapsed() < 5000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    // The condition is asked once more after the loop, so one that came true in the last pass is
    // not reported as a time-out.
    return done();
}

// Levels and the foreground application are sent to clients; with none connected the senders'
// timers do not run, so an idle program does not wake for them.
TEST(PadlumeServiceTimers, SendersRunOnlyWhileAClientIsConnected)
{
    EnsureApplication();
    auto manager = std::make_shared<NVTSEngineConfigurationManager>(nullptr);
    NVTSPadlumeCommunicationService service(manager, nullptr);
    EXPECT_FALSE(service.SendsNotifications());
    // The service is started with port 0, so the test runs events until a real port is reported
    // before it lets a client connect.
    service.Start(0, true);
    ASSERT_TRUE(EventuallyTrue([&] { return service.GetListeningPort() != 0; }));
    EXPECT_FALSE(service.SendsNotifications());
    // The second round shows that the senders start again after they have been stopped, not just
    // the first time.
    for (int round = 0; round < 2; ++round) {
        WsTestClient first, second;
        ASSERT_TRUE(first.Connect(service.GetListeningPort()));
        ASSERT_TRUE(second.Connect(service.GetListeningPort()));
        EXPECT_TRUE(EventuallyTrue([&] { return service.SendsNotifications(); })) << "round " << round;
        first.Close();
        EXPECT_TRUE(EventuallyTrue([&] { return service.GetClientCount() == 1; }));
        // The count has already dropped to one here; another pass of events lets a stop that this
        // disconnect might have queued take effect before the check.
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
        EXPECT_TRUE(service.SendsNotifications()) << "one client is still connected";
        second.Close();
        EXPECT_TRUE(EventuallyTrue([&] { return !service.SendsNotifications(); })) << "round " << round;
    }
    service.Stop();
}

TEST(PadlumeServiceViews, DeviceTypeNumbers)
{
    const std::pair<const char*, int> cases[] = {
        {"Norvane Cirro Solo 1", 0},      {"Norvane Cirro Studio 2", 1}, {"Norvane Cirro Interface 3", 2},
        {"Norvane Cirro Mini 4", 3},      {"Norvane Cirro Cast 5", -1},  {"BuiltInMicrophoneDevice", -1},
    };
    for (const auto& [identifier, number] : cases) {
        // The identifier is passed as both of the first two arguments, so the cases do not tell
        // which of them the number is read from.
        auto input = std::make_shared<NVTSInputConfiguration>(identifier, identifier, NVTSEngineItemTypeSystemDevice);
        EXPECT_EQ(NVTSPadlumeCommunicationService::GetJSONDeviceType(input), number) << identifier;
    }
    // A null input gets the same answer as an unknown device.
    EXPECT_EQ(NVTSPadlumeCommunicationService::GetJSONDeviceType(nullptr), -1);
}

}  // namespace
