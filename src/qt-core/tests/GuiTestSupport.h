// Shared set-up of the qt-core widget tests: one application object for the test program, a
// preferences store in the private XDG root, the style engine with a logo image, modal boxes
// answered from a timer, and screenshots.
#pragma once

#include "qt-core/Components/NVQTBaseApplication.h"

#include <QString>
#include <QThread>

#include <functional>

class QTimer;
class QWidget;

namespace QtCoreGuiTest {

// The program's application object: it counts the quit protocol's steps and, like the
// program's own, keeps posted quit events from ending anything while swallowQuit is set.
class TestApplication : public NVQTBaseApplication {
public:
    using NVQTBaseApplication::NVQTBaseApplication;
    using NVQTBaseApplication::QuitApplicationNow;

    void onQuitApplication() override {
        ++quits;
        quitThread = QThread::currentThread();
        NVQTBaseApplication::onQuitApplication();
    }
    bool event(QEvent* event) override;

    bool swallowQuit = true;
    int quits = 0;
    int quitEvents = 0;
    QThread* quitThread = nullptr;
};

// Made at first use, with the style engine started and a preferences store.
TestApplication& Application();

// Calls the action with the first application-modal widget once one is shown (from inside its
// nested event loop); the action answers it (clicks, keys). The timer may be deleted to cancel.
QTimer* AnswerNextModal(std::function<void(QWidget*)> action);

// Clicks the child button of the given object name, after ticking the checkbox when asked.
void Click(QWidget* box, const char* buttonName, bool tickCheckBox);

// Sends the key to the box's focus widget (the box itself without one).
void Press(QWidget* box, int key);

// Saves the widget as <screenshots>/<name>.png (TESSARO_SCREENSHOT_DIR).
void Screenshot(QWidget* widget, const QString& name);

}  // namespace QtCoreGuiTest
