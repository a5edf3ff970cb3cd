// Breadcrumbs and the crash-reporting set-up, read back from the crash-reporting stand-in's
// record (and once by Python's json module from the record file).
#include "app-services/NVTSSentryBreadcrumb.h"
#include "app-services/NVTSSentryWrapper.h"
#include "app-services/tests/AppServicesTestSupport.h"

#include "av-engine/AppDataDirectory.h"
#include "crash-reporting/Simulation.h"
#include "portable-core/system/NorvaneSystemInfo.h"
#include "portable-core/threads/ThreadIds.h"
#include "qt-core/Components/NVQTApplicationInformation.h"
#include "qt-core/Components/NVQTPreferenceBase.h"

#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <thread>

namespace {

using AppServicesTest::LogLines;

// Parsed anew at each call, so a result is a snapshot and doesn't follow later recordings. The
// ordered type keeps members as they were written, which the comparisons of dumped text depend on.
nlohmann::ordered_json record() { return nlohmann::ordered_json::parse(CrashReportingSimulation::RecordJSON()); }

nlohmann::ordered_json lastBreadcrumb()
{
    // Held as a copy, because the object it comes from is a temporary that is gone after this
    // statement. With no breadcrumbs the function gives a null value.
    const auto crumbs = record()["breadcrumbs"];
    return crumbs.empty() ? nlohmann::ordered_json() : crumbs.back();
}

double nowSeconds()
{
    // Seconds since the epoch with their fraction, the unit of the breadcrumb's timestamp, so the
    // two can be compared directly.
    return std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count();
}

// The record belongs to the process, not to a test, so it is emptied on both sides of each test to
// keep breadcrumbs from leaking into the next.
class SentryTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        AppServicesTest::EnsureApp();
        NVAVSetProductNames("Tessaro", "Tessaro", "Tessaro");
        CrashReportingSimulation::Reset();
    }
    void TearDown() override { CrashReportingSimulation::Reset(); }
};

TEST_F(SentryTest, BreadcrumbMembersFollowWhatIsSet)
{
    struct Case {
        const char* name;
        NVTSSentryBreadcrumb crumb;
        nlohmann::ordered_json expected;
    };
    NVTSSentryBreadcrumb withData("with data");
    // Handed over with "b" in front of "a" on purpose: the expected record has them sorted by key.
    withData.SetData({{"b", "2"}, {"a", "1"}});
    NVTSSentryBreadcrumb level9;
    // A number outside the enumeration, to see that the text lookup copes with it.
    level9.SetLevel(static_cast<NVTSSentryBreadcrumb::Level>(9));
    NVTSSentryBreadcrumb userClick("clicked");
    userClick.SetType(NVTSSentryBreadcrumb::TypeUser);
    userClick.SetCategory(NVTSSentryBreadcrumb::CategoryClick);
    NVTSSentryBreadcrumb infoClick;  // a click of another type is recorded as it is
    infoClick.SetType(NVTSSentryBreadcrumb::TypeInfo);
    infoClick.SetCategory(NVTSSentryBreadcrumb::CategoryClick);
    infoClick.SetLevel(NVTSSentryBreadcrumb::LevelWarning);
    NVTSSentryBreadcrumb badType("odd");
    badType.SetType(static_cast<NVTSSentryBreadcrumb::Type>(7));

    // Only the type is written without being set; the other members appear once they have a value.
    // A level or type that was set but has no text is still written, as an empty string, not left
    // out.
    const Case cases[] = {
        {"defaults", NVTSSentryBreadcrumb(), {{"type", "default"}}},
        {"data in key order", withData, {{"type", "default"}, {"message", "with data"}, {"data", {{"a", "1"}, {"b", "2"}}}}},
        {"level 9", level9, {{"type", "default"}, {"level", ""}}},
        {"user click", userClick, {{"type", "user"}, {"message", "clicked"}, {"category", "click"}}},
        {"info click", infoClick, {{"type", "info"}, {"category", "click"}, {"level", "warning"}}},
        {"type out of table", badType, {{"type", ""}, {"message", "odd"}}},
    };
    for (const auto& c : cases) {
        c.crumb.AddToSentry();
        const auto crumb = lastBreadcrumb();
        EXPECT_EQ(crumb, c.expected) << c.name << ": " << crumb.dump();
        EXPECT_EQ(crumb.dump(), c.expected.dump()) << c.name << ": member order";
    }
    // The static shortcut adds neither level nor timestamp nor thread, just the message next to
    // the default type.
    NVTSSentryBreadcrumb::AddMessageBreadcrumb("only this");
    EXPECT_EQ(lastBreadcrumb(), nlohmann::ordered_json({{"type", "default"}, {"message", "only this"}}));
}

TEST_F(SentryTest, TimeStampAndThreadIdAreThoseOfEachRecording)
{
    NVTSSentryBreadcrumb crumb;
    crumb.SetLevel(NVTSSentryBreadcrumb::LevelInfo);
    // This call and the next only ask for the two members. Their values are taken at each
    // AddToSentry(), which is why one object can give two different thread ids below.
    crumb.AddNowTimestamp();
    crumb.AddThreadId();

    const double before = nowSeconds();
    int32_t recorder = 0;
    // Records from a second thread, so that the id of the recording thread can be told from that
    // of the thread that prepared the breadcrumb.
    std::thread thread([&] {
        recorder = NplThreading_GetThreadId();
        crumb.SetMessage("first");
        crumb.AddToSentry();
    });
    // Joining puts the first breadcrumb ahead of the second and makes it legal to read recorder
    // from here.
    thread.join();
    // Reuses the object: the message is replaced, while the level and the two requests stay in
    // force.
    crumb.SetMessage("second");
    crumb.AddToSentry();
    const double after = nowSeconds();

    const auto crumbs = record()["breadcrumbs"];
    ASSERT_EQ(crumbs.size(), 2u);
    EXPECT_EQ(crumbs[0]["message"], "first");
    EXPECT_EQ(crumbs[1]["message"], "second");
    EXPECT_EQ(crumbs[0]["thread-id"], recorder);
    EXPECT_EQ(crumbs[1]["thread-id"], NplThreading_GetThreadId());
    // Guards the two checks above, which would prove little if both threads had the same id.
    EXPECT_NE(recorder, NplThreading_GetThreadId());
    for (const auto& c : crumbs) {
        EXPECT_EQ(c["level"], "info");
        const double stamp = c["timestamp"].get<double>();
        // Timestamps are cut to milliseconds and can thus lie just below the start: with before at
        // 10.1239 a stamp of 10.123 is right. The start is cut the same way. The upper limit needs
        // no such care, as cutting only lowers a value.
        EXPECT_GE(stamp, std::floor(before * 1000) / 1000);
        EXPECT_LE(stamp, after);
        const double millis = stamp * 1000.0;
        // The tolerance covers the double's own precision: at today's epoch values, neighbouring
        // numbers of milliseconds lie about 0.00024 apart.
        EXPECT_NEAR(millis, std::round(millis), 1e-3) << "more than three decimals: " << c["timestamp"].dump();
    }
    // Equality is allowed, since both recordings may fall into the same millisecond.
    EXPECT_LE(crumbs[0]["timestamp"].get<double>(), crumbs[1]["timestamp"].get<double>());
}

TEST_F(SentryTest, TextTables)
{
    EXPECT_EQ(NVTSSentryBreadcrumb::ToString(NVTSSentryBreadcrumb::TypeError), "error");
    EXPECT_EQ(NVTSSentryBreadcrumb::ToString(NVTSSentryBreadcrumb::CategoryNone), "");
    EXPECT_EQ(NVTSSentryBreadcrumb::ToString(NVTSSentryBreadcrumb::LevelFatal), "fatal");
    EXPECT_EQ(NVTSSentryBreadcrumb::ToString(NVTSSentryBreadcrumb::LevelDebug), "debug");
    // A negative number has to be caught as well as one past the end of the table.
    EXPECT_EQ(NVTSSentryBreadcrumb::ToString(static_cast<NVTSSentryBreadcrumb::Category>(-1)), "");
}

TEST_F(SentryTest, InitAppliesTheSettingsAndTheUserAndCloseEndsIt)
{
    LogLines log;
    {
        // Constructing the wrapper initializes crash reporting and destroying it closes it again,
        // so the block's end is what the check after it observes.
        NVTSSentryWrapper wrapper;
        const auto r = record();
        EXPECT_TRUE(r["initialized"].get<bool>());
        const nlohmann::ordered_json expected = {
            {"release", "Tessaro@" + NVQTApplicationInformation::GetApplicationVersionString(false)},
            {"environment", "production"},
            {"dsn", NVTSSentryWrapper::kDefaultDSN},
            {"database_path", NVAVGetAppDataDirectory(false) + "/Sentry"},
            {"handler_path",
             NVQTApplicationInformation::GetApplicationExecutablePath() + "/Contents/Resources/crashpad_handler"}};
        // Comparing the dumped text covers the order of the options too, and fails if one is
        // added.
        EXPECT_EQ(r["options"].dump(), expected.dump());
        // rfind() from position 0 matches only at the start, so this asks whether the database
        // lies inside the test's own root folder.
        EXPECT_EQ(r["options"]["database_path"].get<std::string>().rfind(AppServicesTest::Root(), 0), 0u);
        EXPECT_EQ(r["user"], nlohmann::ordered_json({{"id", NorvaneSystemInfo::GetHashedMachineID()}}));
        EXPECT_TRUE(log.Contains("sentry_init() succeeded"));
        EXPECT_TRUE(log.Contains("Sentry UserID: " + NorvaneSystemInfo::GetHashedMachineID()));
        // The log may name the hashed id but not the machine's real one.
        EXPECT_FALSE(log.Contains(NorvaneSystemInfo::GetUniqueMachineID()));
        EXPECT_TRUE(wrapper.GetDeviceObserverUSB().expired());
    }
    EXPECT_FALSE(record()["initialized"].get<bool>());

    // Python's json module reads the record file the stand-in wrote.
    const std::string script = "import json,sys\n"
                               "r=json.load(open(sys.argv[1],encoding='utf-8'))\n"
                               "assert r['options']['environment']=='production', r\n"
                               "assert r['options']['release'].startswith('Tessaro@'), r\n"
                               "assert len(r['user']['id'])==36, r\n"
                               "assert r['initialized'] is False\n";
    // Passed through the environment, so the shell doesn't have to quote a script that contains
    // single quotes and line breaks itself.
    setenv("SENTRY_CHECK", script.c_str(), 1);
    const std::string command = "python3 -c \"$SENTRY_CHECK\" '" + CrashReportingSimulation::RecordFilePath() + "'";
    // A failed assert makes Python exit with a code other than zero. The script runs after the
    // wrapper has gone, so it expects initialized to be False.
    EXPECT_EQ(std::system(command.c_str()), 0);
}

TEST_F(SentryTest, AFailingInitStillSetsTheUserAndBreadcrumbsStillArrive)
{
    LogLines log;
    // Must be set before the wrapper exists, since its constructor makes the call that is to fail.
    CrashReportingSimulation::SetInitResult(-3);
    NVQTPreferenceBase preferences(QSettings::UserScope, "Norvane Systems GmbH", "app-services-tests");
    // Also written ahead of the wrapper, which picks up the DSN while constructing and then uses
    // it instead of the default.
    preferences.SetString(NVTSSentryWrapper::kDSNPreferenceKey, "https://abc@127.0.0.1/7");
    {
        NVTSSentryWrapper wrapper;
        NVTSSentryBreadcrumb::AddMessageBreadcrumb("after a failed init");
        const auto r = record();
        EXPECT_FALSE(r["initialized"].get<bool>());
        EXPECT_EQ(r["options"]["dsn"], "https://abc@127.0.0.1/7");
        EXPECT_EQ(r["user"]["id"], NorvaneSystemInfo::GetHashedMachineID());
        EXPECT_EQ(r["breadcrumbs"].back()["message"], "after a failed init");
    }
    // Removed again because preferences outlive the test, and the one above expects the default
    // DSN.
    preferences.Remove(NVTSSentryWrapper::kDSNPreferenceKey);
    EXPECT_TRUE(log.Contains("sentry_init() failed with error -3"));
    EXPECT_TRUE(log.Contains("Sentry UserID: "));
}

}  // namespace
