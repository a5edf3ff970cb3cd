/*
 * Leads the user from a prompt to an installed capture component. The status from
 * NVTSACESDKChecker picks the box, and the user's answer either opens the help page or starts the
 * installation. The installation stops mixing, installs on a worker queue and starts mixing again
 * on the main queue, with a settling wait on both sides. The engine for this comes from a provider
 * function that must be set beforehand.
 */
#include "app/controller/NVTSACESDKUIHelper.h"

#include "app/NVTSTranslation.h"
#include "app/widgets/NVTSLinkRedirector.h"
#include "app/widgets/NVTSMarkdownTextHelper.h"
#include "appkit/NSWorkspace.h"
#include "devices-ace/NVTSACESDKChecker.h"
#include "dispatch/Dispatch.h"
#include "mixing-engine/NVTSAudioEngineInterface.h"
#include "portable-core/log/DebugPrint.h"
#include "qt-core/Components/NVQTLinkRedirector.h"
#include "qt-core/Components/NVQTMessageBox.h"

#include <QApplication>
#include <QCoreApplication>

NPL_DBG_MODULE("NVTSACESDKUIHelper");

namespace {

const char* const kInstallerHelpKey = "tessaro_help_ra_installer_on_apple_silicon";
constexpr int64_t kSettleTime = 2 * int64_t(NSEC_PER_SEC);

std::function<std::shared_ptr<NVTSAudioEngineInterface>()>& EngineProvider()
{
    // Built on first use, so setting the provider does not depend on the order in which static
    // objects are initialised. It is an empty function until then.
    static std::function<std::shared_ptr<NVTSAudioEngineInterface>()> provider;
    return provider;
}

using NVTSTranslation::Tr;

}  // namespace

void NVTSACESDKUIHelper::ShowAlertAndInstallSDKDelayed()
{
    dispatch_async(dispatch_get_main_queue(), [] { ShowAlertAndInstallSDK(); });
}

void NVTSACESDKUIHelper::ShowAlertAndInstallSDK()
{
    const int status = NVTSACESDKChecker::GetACESDKStatus();
    if (status == 2) {
        const int answer = NVQTMessageBox::RunModalMessageBox(
            QApplication::activeWindow(), Tr("Audio Engine not correctly installed"),
            Tr("The Tessaro Audio Engine is not properly installed. Please see our instructions on how to complete "
               "the installation process."),
            QString(), Tr("Show Instructions"), Tr("Cancel"), false, QStringLiteral("logo"), 0);
        // Bit 0 of the answer stands for accepting the offer; other answers leave things as they
        // are.
        if (answer & 1)
            OpenInstructionURL();
    } else if (status == 1) {
        const QString link = NVTSMarkdownTextHelper::getHyperLinkSourceText(
            NVTSLinkRedirector::URLStringForRedirectorLink(QString::fromLatin1(kInstallerHelpKey)), Tr("More…"));
        const int answer = NVQTMessageBox::RunModalMessageBox(
            QApplication::activeWindow(), Tr("Install Audio Engine"),
            Tr("To capture sound from other applications on your Mac, the Tessaro Audio Engine needs to be "
               "installed. Do you want to install it now?") +
                QStringLiteral("<br><br>") + link,
            QString(), Tr("Install Component"), Tr("Cancel"), false, QStringLiteral("logo"), 0);
        if (answer & 1)
            InstallSDKOnBackgroundThread();
    }
}

void NVTSACESDKUIHelper::InstallSDKOnBackgroundThread()
{
    auto& provider = EngineProvider();
    // Without a provider a null engine goes on to the overload, which logs it and returns before
    // anything is stopped.
    InstallSDKOnBackgroundThread(provider ? provider() : nullptr);
}

void NVTSACESDKUIHelper::InstallSDKOnBackgroundThread(std::shared_ptr<NVTSAudioEngineInterface> engine)
{
    if (!engine) {
        NPL_WRN("no audio engine: the capture component is not installed");
        return;
    }
    // With an installer that takes 10 s, mixing stops at 0 s, the installation runs from 2 s to 12
    // s and mixing starts again at about 14 s.
    engine->StopMixing();
    // The first settling wait is a timer on the main queue, not a sleep of the GUI thread.
    dispatch_after(dispatch_time(DISPATCH_TIME_NOW, kSettleTime), dispatch_get_main_queue(), [engine] {
        // Each nested block copies the shared pointer, so the engine lives until its restart. The
        // restart is queued after a failed installation too; otherwise the sound would stay off.
        dispatch_async(dispatch_get_global_queue(DISPATCH_QUEUE_PRIORITY_HIGH, 0), [engine] {
            const bool installed = NVTSACESDKChecker::InstallSDK();
            NPL_INF("capture component install %s", installed ? "ended" : "failed");
            dispatch_after(dispatch_time(DISPATCH_TIME_NOW, kSettleTime), dispatch_get_main_queue(),
                           [engine] { (void)engine->StartMixing(); });
        });
    });
}

void NVTSACESDKUIHelper::SetAudioEngineProvider(std::function<std::shared_ptr<NVTSAudioEngineInterface>()> provider)
{
    EngineProvider() = std::move(provider);
}

void NVTSACESDKUIHelper::OpenInstructionURL()
{
    const QString url = NVTSLinkRedirector::URLStringForRedirectorLink(QString::fromLatin1(kInstallerHelpKey),
                                                                        NVQTLinkRedirector::LinkServiceHost(), QString());
    if (!NSWorkspace::sharedWorkspace().openURL(url.toStdString()))
        NPL_WRN("could not open the installer instructions");
}
