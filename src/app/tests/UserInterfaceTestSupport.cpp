/*
 * Builds the one application object that the interface tests share, and records the https links
 * they open. StartApplication has to run first: until then Application() returns null, and later
 * calls return at once. A UrlRecorder holds the https handler from construction to destruction,
 * and Qt keeps one handler per scheme, so use one recorder at a time.
 */
#include "app/tests/UserInterfaceTestSupport.h"

#include "app/controller/NVTSPreferences.h"
#include "app/widgets/tests/AppWidgetsTestEnvironment.h"
#include "appkit/Simulation.h"
#include "device-support/NVTSSharedNames.h"
#include "portable-core/log/DebugPrint.h"

#include <QDesktopServices>
#include <QWidget>

namespace UiTest {

namespace {
RecordingApplication* gApplication = nullptr;
}

void StartApplication()
{
    if (gApplication)
        return;
    // Static because Qt keeps references to argc and argv for the life of the application object.
    static int argc = 1;
    static char name[] = "app-ui-tests";
    static char* argv[] = {name, nullptr};
    gApplication = new RecordingApplication(argc, argv);
    AppKitSimulation::setMainBundle("/nonexistent/Tessaro.app");  // the preference window reads it
    AppWidgetsTest::start();
    QCoreApplication::setOrganizationName(QStringLiteral("Norvane Systems GmbH"));
    QCoreApplication::setApplicationName(QStringLiteral("Tessaro"));
    static NVTSPreferences preferences(QSettings::UserScope, "Norvane Systems GmbH", "TessaroUiTest");
    preferences.clear();
    // No automatic update checks.
    preferences.SetBool(NVTSSharedNames::kPrefTestMode, true);
}

RecordingApplication* Application()
{
    return gApplication;
}

UrlRecorder::UrlRecorder()
{
    QDesktopServices::setUrlHandler(QStringLiteral("https"), this, "open");
}

UrlRecorder::~UrlRecorder()
{
    QDesktopServices::unsetUrlHandler(QStringLiteral("https"));
}

}  // namespace UiTest
