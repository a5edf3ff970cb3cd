/*
 * Ties the application's life cycle to the controller: Qt messages are filtered and masked for the
 * log, file and link events are passed on, and a quit or log-out saves and stops the audio. The
 * controller is held weakly and locked for each use, so these steps are skipped once it is gone. A
 * Quit event goes to onQuitEvent first; onQuitApplication then carries out the quit, and a log-out
 * takes its own path through HandleSystemShutdown. Both share SaveAndStopAudio, and mQuitting
 * tells them apart.
 */
#include "app/NVTSApplication.h"

#include "app-services/NVTSBazaarHelper.h"
#include "app/controller/NVTSApplicationController.h"
#include "app/widgets/NVTSTranslationManager.h"
#include "config-manager/NVTSEngineConfigurationManager.h"
#include "app/views/NVTSMainWindow.h"
#include "audio-toolbox/EffectGuard.h"
#include "mixing-engine/NVTSAudioEngineInterface.h"
#include "portable-core/files/PortableFileSystem.h"
#include "portable-core/log/ApplicationBanner.h"
#include "portable-core/log/DebugPrint.h"
#include "portable-core/text/NplString.h"
#include "qt-core/Components/NVQTMessageBox.h"

#include <QFileOpenEvent>
#include <QProcess>
#include <QSessionManager>

#include <algorithm>
#include <cctype>
#include <regex>

NPL_DBG_MODULE("NVTSApplication");

NVTSApplication::NVTSApplication(int& argc, char** argv, int flags, bool startRotatedLog)
    : NVQTBaseApplication(argc, argv, flags, startRotatedLog)
{
    // Installed after the base class is constructed, so messages logged during that construction
    // do not pass through this filter.
    qInstallMessageHandler(&NVTSApplication::HandleQtMessage);
    NplDebug_LogAppInfo();
    NVTSTranslationManager::LoadLocalizations();
}

NVTSApplication::~NVTSApplication()
{
    qInstallMessageHandler(nullptr);
    mController.reset();
}

NVTSMainWindow* NVTSApplication::GetMainWindow() const
{
    const auto controller = mController.lock();
    return controller ? controller->MainWindow() : nullptr;
}

std::string NVTSApplication::MaskSecrets(std::string text)
{
    // The lazy match stops at the first "&"; a code that ends the text has none and is left to
    // trailingCode. For "code=ab&state=xy" this pattern masks ab and parameters masks xy; for
    // "code=ab" alone, trailingCode does the work.
    static const std::regex code("code=.*?&");
    static const std::regex trailingCode("(^|[^A-Za-z0-9_])code=[^&]*$");
    static const std::regex parameters("(^|[^A-Za-z0-9_])(access_token|refresh_token|code_verifier|state)=[^&\\s\"]*");
    static const std::regex members("\"(id|access_token|refresh_token|code_verifier|state)\":\".*?\"");
    text = std::regex_replace(text, code, "code=[FILTERED_OUT]&");
    text = std::regex_replace(text, trailingCode, "$1code=[FILTERED_OUT]");
    text = std::regex_replace(text, parameters, "$1$2=[FILTERED_OUT]");
    return std::regex_replace(text, members, "\"$1\":\"[FILTERED_OUT]\"");
}

std::optional<std::string> NVTSApplication::QtMessageLogLine(const std::string& file, const std::string& function,
                                                            const std::string& message)
{
    const std::string name = NplFile_GetFileName(file);
    std::string key = name;
    // Only the copy used for the prefix test is lowered, and only A to Z, so the result does not
    // depend on the locale; the log line keeps the file name as written.
    std::transform(key.begin(), key.end(), key.begin(),
                   [](unsigned char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : char(c); });
    for (const char* prefix : {"nvbz", "o0", "o1", "o2"}) {
        if (!NplString_HasPrefix(key, prefix))
            continue;
        return "QDEBUG [BZ][TS]: MESSAGE: \"" + MaskSecrets(message) + "\"; FILE: \"" + name + "\"; FUNCTION: \"" +
               function + "\"";
    }
    return std::nullopt;
}

void NVTSApplication::HandleQtMessage(QtMsgType, const QMessageLogContext& context, const QString& message)
{
    // Qt leaves these pointers null when a message carries no source position; such a message is
    // dropped, as its origin cannot be tested.
    if (!context.file || !context.function)
        return;
    if (const auto line = QtMessageLogLine(context.file, context.function, message.toStdString()))
        NPL_INF("%s", line->c_str());
}

QString NVTSApplication::CustomQuitMessage() const
{
    return QCoreApplication::translate("", "You need to keep Tessaro running to stay in the mix.");
}

void NVTSApplication::onQuitApplication()
{
    // Set before anything else, so that event() passes a further Quit event to the base class
    // instead of starting another quit.
    mQuitting = true;
    // The watchdog armed here watches the rest of the shutdown, until the application object goes.
    SaveAndStopAudio();
    NVQTBaseApplication::onQuitApplication();
    // The copy starts last, after the configuration is saved and the audio has been told to stop.
    if (mRestart)
        StartRestartedCopy({QStringLiteral("-is_restarting")});
}

void NVTSApplication::StartRestartedCopy(const QStringList& arguments)
{
    QProcess::startDetached(QCoreApplication::applicationFilePath(), arguments);
}

int NVTSApplication::RunQuitMessageBox() const
{
    mAskingToQuit = true;
    const int result = NVQTBaseApplication::RunQuitMessageBox();
    mAskingToQuit = false;
    // Locked only after the question has closed, so the controller is not kept alive by this
    // method while the box is open.
    if (const auto controller = mController.lock())
        controller->QuitQuestionAnswered(result & NVQTMessageBox::Accepted);
    return result;
}

bool NVTSApplication::showQuitAlertAndRestart()
{
    // onQuitApplication reads this flag, so the restart happens only if the quit is carried out
    // while onQuitEvent runs. Clearing it afterwards keeps a declined restart from turning a later
    // ordinary quit into one.
    mRestart = true;
    const bool result = onQuitEvent();
    mRestart = false;
    return result;
}

void NVTSApplication::onSystemShutdown(QSessionManager&)
{
    NPL_INF("Received system shutdown signal (QGuiApplication::commitDataRequest). Application will quit.");
    HandleSystemShutdown();
}

void NVTSApplication::HandleSystemShutdown()
{
    // Raised before the window is closed below, since windows close without asking during a
    // session's end.
    mEndingSession = true;
    SaveAndStopAudio();
    // When a quit is already under way, the watchdog stays armed to cover the rest of it.
    if (!mQuitting)
        mQuitWatchdog.Disarm();  // the program goes on until the session ends it
    if (const auto controller = mController.lock())
        if (auto* window = controller->MainWindow())
            window->close();
}

void NVTSApplication::SaveAndStopAudio()
{
    const auto controller = mController.lock();
    if (!controller)
        return;
    // Saving comes before Arm(), so the time it takes does not count against the watchdog;
    // stopping the engine, which may block, comes after.
    controller->SaveBeforeStoppingAudio();
    mQuitWatchdog.Arm();
    const auto manager = controller->ConfigurationManager();
    const auto engine = manager ? manager->GetAudioEngine() : nullptr;
    if (!engine)
        return;
    engine->StopMixing();
}

bool NVTSApplication::event(QEvent* event)
{
    // The event is ignored and reported as handled, so the base class does not see it and the
    // program goes on unless onQuitEvent leads to a quit. Once mQuitting is set, the event takes
    // the normal path.
    if (event->type() == QEvent::Quit && !mQuitting) {
        onQuitEvent();
        event->ignore();
        return true;
    }
    if (event->type() == QEvent::FileOpen) {
        auto* open = static_cast<QFileOpenEvent*>(event);
        if (!open->file().isEmpty()) {
            if (const auto controller = mController.lock())
                controller->HandleOpenFileEvent(open->file());
        }
        // An event made from a file path also carries a file URL. The local-file test keeps it
        // from going to the store helper as well, so only links such as tessaro: ones get there.
        if (!open->url().isEmpty() && !open->url().isLocalFile())
            NVTSBazaarHelper::getInstance()->handleOpenUrlEvent(open->url());
    }
    return NVQTBaseApplication::event(event);
}
