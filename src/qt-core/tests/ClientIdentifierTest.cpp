#include "GuiTestSupport.h"
#include "TestSupport.h"
#include "UpdateTestSupport.h"

#include "qt-core/Components/NVQTClientIdentifier.h"
#include "qt-core/Components/NVQTPreferenceBase.h"

#include <QDir>
#include <QTimer>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

using namespace QtCoreUpdateTest;

namespace {

class TestClient : public NVQTClientIdentifier {
public:
    TestClient(const QUrl& url) : NVQTClientIdentifier(nullptr), url_(url) {}
    QString ClientName() const override { return "TSM"; }
    QString TrackingUrlName() const override { return url_.toString(); }
    void AppendApplicationSpecificData(nlohmann::json& data) override { data["extra"] = "1"; }
    void poll() { QMetaObject::invokeMethod(this, "pollServerIfNeeded", Qt::DirectConnection); }

private:
    QUrl url_;
};

int posts(const TestServer& server) { return int(server.requestLog().count("POST /ci")); }

TEST(ClientIdentifier, FirstCheckReportsOnceWithinTheInterval) {
    QtCoreGuiTest::Application();
    TrustTestRoot();
    TestServer server(TestServer::Https);
    QSettings settings(QSettings::UserScope, "norvane", "Tessaro");
    settings.clear();
    settings.setValue("client_identifier_TSM", "{0A1B2C3D-0000-4000-8000-00000000ABCD}");
    settings.sync();

    TestClient client(server.url("/ci"));
    client.startTracking(86400, 0);
    // The server logs the request before it stores the body, and answers only after: the report
    // is read once the answer has come.
    ASSERT_TRUE(WaitFor([&] { return posts(server) == 1 && !client.reportPending(); }));
    // The Python side reads the report.
    const std::string check = R"py(
import json, sys
d = json.load(open(")py" + server.root().toStdString() + R"py(/posted-1.json"))
assert sorted(d) == ["client", "client_coefficient", "client_version", "country", "cpuarchitecture", "extra",
                     "language", "os_version", "system_coefficient"], sorted(d)
assert d["client"] == "TSM"
assert d["client_version"] == "3.1.4.77"
assert d["system_coefficient"] == "{00000000-0000-0000-0000-000000000000}"
assert d["client_coefficient"] == "{0A1B2C3D-0000-4000-8000-00000000ABCD}"
assert d["os_version"].endswith(")") and " (" in d["os_version"]
)py";
    EXPECT_EQ(QtCoreTest::RunPython(check), 0);
    EXPECT_TRUE(server.requestLog().contains("POST /ci"));
    // Braces are stored stripped; the system identifier is stored too.
    QSettings stored(QSettings::UserScope, "norvane", "Tessaro");
    EXPECT_EQ(stored.value("client_identifier_TSM").toString(), "0A1B2C3D-0000-4000-8000-00000000ABCD");
    EXPECT_EQ(stored.value("client_identifier_system_coefficient").toString(), "00000000-0000-0000-0000-000000000000");
    EXPECT_TRUE(stored.value("client_identifier_TSM_timestamp").toDateTime().isValid());
    ASSERT_NE(client.timer(), nullptr);
    EXPECT_EQ(client.timer()->interval(), 3600000);

    // Within the interval: nothing again, also not from a second program start.
    client.poll();
    TestClient second(server.url("/ci"));
    second.startTracking(86400, 0);
    second.startTracking(10, 99);  // a second start changes nothing
    ASSERT_TRUE(WaitFor([&] { return second.timer()->interval() == 3600000; }));  // its first check ran
    EXPECT_EQ(posts(server), 1);
    EXPECT_EQ(second.timer()->interval(), 3600000);
    second.stopTracking();
    EXPECT_EQ(second.timer(), nullptr);

    // Forced: every check reports.
    NVQTPreferenceBase::GetInstance()->SetBool("force_immediate_usage_tracking", true);
    client.poll();
    ASSERT_TRUE(WaitFor([&] { return posts(server) == 2; }));
    NVQTPreferenceBase::GetInstance()->SetBool("force_immediate_usage_tracking", false);
}

}  // namespace
