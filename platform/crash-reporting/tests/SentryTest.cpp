/*
 * Exercises the C interface and checks the JSON it leaves on disk. The fixture gives each test its
 * own state folder through XDG_STATE_HOME and empties the process-wide record before and after, so
 * tests do not see each other's data. The crash test forks, so that the fatal signal ends only the
 * child while the parent inspects the files.
 */
#include "crash-reporting/Simulation.h"
#include "crash-reporting/sentry.h"

#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

#include <csignal>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <thread>
#include <vector>

namespace {

class CrashReportingStandIn : public ::testing::Test {
protected:
    void SetUp() override
    {
        // mkdtemp writes the chosen name over the X characters, so this must be a writable array.
        char pattern[] = "/tmp/crash-reporting-tests-XXXXXX";
        root_ = mkdtemp(pattern);
        // Must come before Reset, which writes a record into whatever folder the variable names at
        // that moment.
        setenv("XDG_STATE_HOME", root_.c_str(), 1);
        CrashReportingSimulation::Reset();
    }
    void TearDown() override
    {
        // Reset writes the file once more, so the folder can be removed only after it.
        CrashReportingSimulation::Reset();
        std::filesystem::remove_all(root_);
    }
    // This json type sorts its keys, so member order cannot be checked through it. A missing or
    // broken file makes parse throw, which fails the test.
    nlohmann::json file() const
    {
        std::ifstream in(CrashReportingSimulation::RecordFilePath());
        return nlohmann::json::parse(in);
    }
    std::string root_;
};

TEST_F(CrashReportingStandIn, RecordsOptionsUserAndBreadcrumbsInTheStateFolder)
{
    sentry_options_t* options = sentry_options_new();
    sentry_options_set_release(options, "Tessaro@1.0");
    sentry_options_set_dsn(options, "https://key@host/1");
    // sentry_init takes the options over, so the test does not free them.
    EXPECT_EQ(sentry_init(options), 0);

    sentry_value_t user = sentry_value_new_object();
    sentry_value_set_by_key(user, "id", sentry_value_new_string("ABC"));
    sentry_set_user(user);

    sentry_value_t crumb = sentry_value_new_breadcrumb("default", nullptr);
    sentry_value_t data = sentry_value_new_object();
    sentry_value_set_by_key(data, "b", sentry_value_new_string("2"));
    sentry_value_set_by_key(data, "a", sentry_value_new_string("1"));
    sentry_value_set_by_key(data, "b", sentry_value_new_string("3"));  // replaced in place
    // The reference to data passes to crumb, and crumb's later to sentry_add_breadcrumb, so
    // neither is released here.
    sentry_value_set_by_key(crumb, "data", data);
    sentry_value_set_by_key(crumb, "n", sentry_value_new_int32(-7));
    sentry_value_set_by_key(crumb, "t", sentry_value_new_double(1.5));
    sentry_add_breadcrumb(crumb);
    sentry_value_t notAnObject = sentry_value_new_string("x");
    // The refused member is released by the call itself; only the string it was offered to is left
    // to release.
    EXPECT_NE(sentry_value_set_by_key(notAnObject, "k", sentry_value_new_int32(1)), 0);
    sentry_value_decref(notAnObject);

    EXPECT_EQ(CrashReportingSimulation::RecordFilePath(), root_ + "/Tessaro/crash-reports/record.json");
    const auto record = file();
    EXPECT_TRUE(record["initialized"].get<bool>());
    EXPECT_EQ(record["options"]["release"], "Tessaro@1.0");
    EXPECT_EQ(record["options"]["dsn"], "https://key@host/1");
    EXPECT_EQ(record["user"], nlohmann::json({{"id", "ABC"}}));
    ASSERT_EQ(record["breadcrumbs"].size(), 1u);
    const auto& stored = record["breadcrumbs"][0];
    EXPECT_EQ(stored["type"], "default");
    EXPECT_FALSE(stored.contains("message"));
    EXPECT_EQ(stored["n"], -7);
    EXPECT_EQ(stored["t"], 1.5);
    // Member order is kept in the text.
    const std::string text = CrashReportingSimulation::RecordJSON();
    // "b" was set first and then replaced, so it must still stand before "a", now with the value
    // 3.
    EXPECT_LT(text.find("\"b\": \"3\""), text.find("\"a\": \"1\""));

    EXPECT_EQ(sentry_close(), 0);
    EXPECT_FALSE(file()["initialized"].get<bool>());
}

TEST_F(CrashReportingStandIn, InitFailsOnDemandAndKeepsTheLastHundredBreadcrumbsFromAnyThread)
{
    CrashReportingSimulation::SetInitResult(-1);
    // Breadcrumbs are recorded even after this failure, which the count below relies on.
    EXPECT_EQ(sentry_init(sentry_options_new()), -1);
    EXPECT_FALSE(file()["initialized"].get<bool>());

    std::vector<std::thread> threads;
    // 4 threads add 40 each, 160 in all, so 60 must be dropped and 100 remain.
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([] {
            for (int i = 0; i < 40; ++i)
                sentry_add_breadcrumb(sentry_value_new_breadcrumb("info", "step"));
        });
    for (auto& thread : threads)
        thread.join();
    EXPECT_EQ(file()["breadcrumbs"].size(), 100u);
}

// A crash after sentry_init leaves its crash record beside the breadcrumbs, and still ends the
// process by its signal; one after sentry_close leaves none.
TEST_F(CrashReportingStandIn, ACrashLeavesItsCrashRecord)
{
    for (const bool closed : {false, true}) {
        SCOPED_TRACE(closed);
        const auto crash = std::filesystem::path(CrashReportingSimulation::RecordFilePath()).parent_path() / "crash.json";
        // Clears any crash file first, so that one found afterwards comes from this round's child.
        std::filesystem::remove(crash);
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            sentry_init(sentry_options_new());
            sentry_add_breadcrumb(sentry_value_new_breadcrumb("default", "before the crash"));
            if (closed)
                sentry_close();
            // volatile keeps the compiler from dropping the store to a null address.
            volatile int* nowhere = nullptr;
            *nowhere = 1;
            // Reached only if the store does not fault; the child then exits normally and the
            // WIFSIGNALED check fails.
            _exit(0);
        }
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFSIGNALED(status));
        // Holds in both rounds: armed or not, the handler restores the default action and raises
        // the signal again.
        EXPECT_EQ(WTERMSIG(status), SIGSEGV);
        if (closed) {
            EXPECT_FALSE(std::filesystem::exists(crash));
            continue;
        }
        std::ifstream in(crash);
        ASSERT_TRUE(in) << crash;
        const auto record = nlohmann::json::parse(in);
        EXPECT_EQ(record["crashed"], true);
        EXPECT_EQ(record["signal"], SIGSEGV);
        EXPECT_EQ(record["pid"], child);
        // The child wrote this breadcrumb to the file before crashing; the parent's own record in
        // memory never had it.
        EXPECT_EQ(file()["breadcrumbs"].back()["message"], "before the crash");
    }
}

}  // namespace
