// Shared set-up of the user-interface tests: the program's application object (recording its
// quit requests and answering for the active window) with the style engine and the
// application's sheets, a preferences store in test mode, the logger's lines, opened web links
// and screenshots.
#pragma once

#include "device-support/tests/LogLines.h"

#include "app/NVTSApplication.h"

#include <QObject>
#include <QStringList>
#include <QUrl>

#include <mutex>
#include <string>
#include <vector>

class QWidget;

namespace UiTest {

class RecordingApplication : public NVTSApplication {
    Q_OBJECT
public:
    using NVTSApplication::NVTSApplication;
    void onQuitApplication() override { journal.push_back("quit now"); }
    bool onQuitEvent() override
    {
        journal.push_back("quit asked");
        return false;
    }
    QWidget* ActiveWindow() const override { return active; }

    QWidget* active = nullptr;
    std::vector<std::string> journal;
};

// Creates the application (once) and everything the windows need.
void StartApplication();
RecordingApplication* Application();

using LogLines = ::LogLines;

// Web links opened through QDesktopServices while it lives.
class UrlRecorder : public QObject {
    Q_OBJECT
public:
    UrlRecorder();
    ~UrlRecorder() override;
    QStringList opened;

public Q_SLOTS:
    void open(const QUrl& url) { opened << url.toString(); }
};

}  // namespace UiTest
