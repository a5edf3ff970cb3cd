/*
 * Runs a Python events service as a child process and drives the analytics client's time and log
 * from the tests. Service and test talk through files in a temporary folder: the test writes
 * script.json, and the received requests are read back from requests.jsonl. ManualClock counts the
 * waits of each client thread, which lets Settle tell when they have looked at the present state,
 * and parks them at a gate for Hold. Reports gathers log lines under a mutex, as they come from
 * several threads.
 */
#include "AnalyticsTestSupport.h"
#include "portable-core/tests/HelperProcess.h"
#include "portable-core/tests/SourceTree.h"

#include <QFile>
#include <QGuiApplication>

#include <chrono>
#include <fstream>
#include <sstream>

namespace AnalyticsTest {

// The application is made on the first call and never deleted. argc and argv are static because
// QGuiApplication keeps references to them.
void EnsureApp()
{
    static int argc = 1;
    static char name[] = "analytics-tests";
    static char* argv[] = {name, nullptr};
    static QGuiApplication* app = new QGuiApplication(argc, argv);
    (void)app;
}

EventsServer::EventsServer()
{
    EnsureApp();
    mProcess.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    // The modifier runs in the child between fork and exec, while getpid() is called here, so the
    // child is handed the process id of the test.
    mProcess.setChildProcessModifier([test = getpid()] { HelperProcess::EndWithTest(test); });
    mProcess.start("python3", {QString::fromStdString(SourceTreePath(ANALYTICS_TEST_DIR "/analytics_server.py")), mFolder.path()});
    if (!mProcess.waitForStarted(20000))
        return;
    // A wake-up may bring only part of the line, so this waits until a whole one is there. If the
    // child ends or stays silent for 20 s, the ports remain 0.
    while (!mProcess.canReadLine() && mProcess.waitForReadyRead(20000)) {
    }
    std::istringstream ports(mProcess.readLine().toStdString());
    ports >> mHttpsPort >> mHttpPort;
}

EventsServer::~EventsServer()
{
    mProcess.closeWriteChannel();
    if (!mProcess.waitForFinished(5000)) {
        mProcess.kill();
        mProcess.waitForFinished(5000);
    }
}

std::string EventsServer::CaFile() const { return mFolder.filePath("ca.pem").toStdString(); }

// The new script is complete and closed before the rename puts it in place, so a reader finds
// either the old or the new one, never half a file.
void EventsServer::SetScript(const nlohmann::json& answers)
{
    const std::string tmp = mFolder.filePath("script.json.new").toStdString();
    std::ofstream(tmp) << answers.dump();
    std::rename(tmp.c_str(), mFolder.filePath("script.json").toStdString().c_str());
}

std::vector<nlohmann::json> EventsServer::Requests() const
{
    std::vector<nlohmann::json> requests;
    std::ifstream in(mFolder.filePath("requests.jsonl").toStdString());
    std::string line;
    // A record longer than the server's write buffer reaches the file in pieces: a last line
    // without its newline is still being written and is read again next time.
    while (std::getline(in, line) && !in.eof())
        if (!line.empty())
            requests.push_back(nlohmann::json::parse(line));
    return requests;
}

bool EventsServer::WaitForRequests(size_t count) const
{
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (std::chrono::steady_clock::now() < until) {
        if (Requests().size() >= count)
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
}

ManualClock::ManualClock()
    : mSteadyNs(int64_t(1000) * 1000000000)
    , mSystemMs(int64_t(1765000000000))
{
}

// The deadline is ignored: the caller must look at the time again after each return. It comes in
// holding lock and gets it back held.
void ManualClock::wait_until(std::unique_lock<std::mutex>& lock, std::condition_variable& cv, int64_t)
{
    {
        std::unique_lock guard(mMutex);
        ++mWaits[std::this_thread::get_id()];
        if (mHeld) {
            lock.unlock();
            ++mParked;
            mGate.notify_all();
            mGate.wait(guard, [this] { return !mHeld; });
            --mParked;
            // guard goes before lock is taken again. Threads enter with lock held and then take
            // mMutex, so taking them here in the opposite order could deadlock.
            guard.unlock();
            lock.lock();
            return;
        }
    }
    cv.wait_for(lock, std::chrono::milliseconds(1));
}

void ManualClock::Hold(int threads)
{
    std::unique_lock guard(mMutex);
    mHeld = true;
    mGate.wait_for(guard, std::chrono::seconds(20), [&] { return mParked >= threads; });
}

void ManualClock::Release()
{
    std::lock_guard guard(mMutex);
    mHeld = false;
    mGate.notify_all();
}

// Wakes nobody; waiting threads see the new time after their pause of about 1 ms.
void ManualClock::Advance(int64_t ms)
{
    mSteadyNs += ms * 1000000;
    mSystemMs += ms;
}

void ManualClock::Settle(int threads)
{
    std::map<std::thread::id, uint64_t> before;
    {
        std::lock_guard guard(mMutex);
        before = mWaits;
    }
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (std::chrono::steady_clock::now() < until) {
        bool all = true;
        {
            std::lock_guard guard(mMutex);
            int settled = 0;
            for (const auto& [thread, count] : mWaits) {
                const auto seen = before.find(thread);
                // One more wait is not enough, since it may follow a look at the old state. With 5
                // waits before the call, the sixth may be such a one; the seventh proves a full
                // round in between. Threads that have ended stay in mWaits and never advance, so a
                // clock should not be reused for a new client.
                if (count >= (seen == before.end() ? 0 : seen->second) + 2)
                    ++settled;
                else if (seen != before.end())
                    all = false;
            }
            if (settled < threads)
                all = false;
        }
        if (all)
            return;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

Reports::Reports()
{
    // The logger is shared by the process and holds this, so the destructor must take it out. The
    // views are copied, as they need not outlive the call.
    analytics::logging::set_logger([this](analytics::logging::LogLevel level, std::string_view function,
                                          std::string_view message) {
        std::lock_guard lock(mMutex);
        mLines.push_back({level, std::string(function), std::string(message)});
    });
}

Reports::~Reports() { analytics::logging::set_logger(nullptr); }

std::vector<Reports::Line> Reports::Lines() const
{
    std::lock_guard lock(mMutex);
    return mLines;
}

int Reports::Count(const std::string& text) const
{
    std::lock_guard lock(mMutex);
    int count = 0;
    for (const Line& line : mLines)
        if (line.message.find(text) != std::string::npos)
            ++count;
    return count;
}

}  // namespace AnalyticsTest
