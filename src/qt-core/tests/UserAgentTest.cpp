/*
 * Checks the user agent text, which has five fields in a fixed order: application, browser,
 * system, hardware and locale, with a dash for each field that is not requested or not known. The
 * static functions build it from process-wide facts such as the application name and the simulated
 * platform values. An instance can replace single values through SetData, and a subclass can
 * replace a whole field by overriding it.
 */
#include "TestSupport.h"

#include "portable-core/system/PlatformInfoSimulation.h"
#include "qt-core/Components/NVQTApplicationInformation.h"
#include "qt-core/Components/NVQTUserAgent.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QRegularExpression>

namespace {

// Shows that GetHeader asks the virtual hardware method, so an override reaches the finished
// header.
class Agent : public NVQTUserAgent {
public:
    QString hardware() const override { return "board/custom"; }
};

}  // namespace

TEST(UserAgent, DefaultText) {
    // The expected text has "MyApp": the blank is removed, since blanks separate the fields.
    QCoreApplication::setApplicationName("My App");
    const QString os = QString::fromStdString(NVQTApplicationInformation::GetOperatingSystemVersionString());
    EXPECT_EQ(NVQTUserAgent::DefaultUserAgent({}), "- - - - -");
    EXPECT_EQ(NVQTUserAgent::DefaultUserAgent(NVQTUserAgent::InfoBrowser), "- / - - -");
    EXPECT_EQ(NVQTUserAgent::DefaultUserAgent(NVQTUserAgent::InfoApplication), "MyApp/3.1.4.77 - - - -");
    // 0x1D is 11101 in binary, the full mask 0x1F without the browser bit 0x2, so the second field
    // stays a dash.
    const QString full = NVQTUserAgent::DefaultUserAgent(NVQTUserAgent::InfoFlags::fromInt(0x1D));
    EXPECT_TRUE(QRegularExpression("^MyApp/3\\.1\\.4\\.77 - macOS/" + QRegularExpression::escape(os) +
                                   " cpu/x86_64 locale/en-\\S*$")
                    .match(full)
                    .hasMatch())
        << full.toStdString();

    // With this value at 1 an x86_64 process reports that it runs on arm64. Removing the value
    // again gives plain x86_64.
    NplPlatformInfoSimulation::SetInt64("sysctl.proc_translated", 1);
    EXPECT_EQ(NVQTUserAgent::DefaultUserAgent(NVQTUserAgent::InfoHardware), "- - - cpu/x86_64_on_arm64 -");
    NplPlatformInfoSimulation::SetInt64("sysctl.proc_translated", std::nullopt);
    EXPECT_EQ(NVQTUserAgent::defaultHardwareDescription(), "x86_64");
    NplPlatformInfoSimulation::Reset();
}

TEST(UserAgent, InstanceValuesAndOverriddenFields) {
    NVQTUserAgent agent;
    agent.SetData(NVQTUserAgent::BrowserName, "Engine");
    EXPECT_EQ(agent.browser(), "-");  // the name alone is not enough
    agent.SetData(NVQTUserAgent::BrowserVersion, "9");
    // No application version is set, so the header below joins the new name with the default
    // version: Tool/3.1.4.77.
    agent.SetData(NVQTUserAgent::ApplicationName, "Tool");
    agent.SetData(NVQTUserAgent::OSName, "Linux");
    agent.SetData(NVQTUserAgent::OSVersion, "6.1");
    agent.SetData(NVQTUserAgent::LocaleData, "de-DE");
    // 9 is not a known role; the call must leave the values already set as they are.
    agent.SetData(static_cast<NVQTUserAgent::DataRole>(9), "ignored");
    EXPECT_EQ(agent.GetHeader(NVQTUserAgent::InfoFlags::fromInt(0x1F)),
              "Tool/3.1.4.77 Engine/9 Linux/6.1 cpu/x86_64 locale/de-DE");
    EXPECT_EQ(agent.GetHeader(NVQTUserAgent::InfoOS | NVQTUserAgent::InfoLocale), "- - Linux/6.1 - locale/de-DE");

    Agent custom;
    EXPECT_EQ(custom.GetHeader(NVQTUserAgent::InfoHardware), "- - - board/custom -");
}
