// Shared set-up of the main-window and view tests: the application with the style engine and
// the application's sheets and images, a preferences store, the configuration file names, a
// controller whose window-facing calls are recorded, answers to modal boxes and screenshots.
#pragma once

#include "app/controller/NVTSApplicationController.h"

#include <QString>

#include <functional>
#include <set>
#include <vector>

class QTimer;
class QWidget;

namespace ViewsTest {

// Application, style engine, resources, preferences and the configuration file's names.
void start();

// The controller as the main window sees it: default set-ups counted, tray updates counted,
// the missing plug-ins question answered with `answer` and its entries kept.
class TestController : public NVTSApplicationController {
public:
    void LoadDefaultConfiguration(bool) override { ++defaultLoads; }
    void UpdateTrayIcon() override { ++trayUpdates; }
    int ShowMissingAudioPluginWarning(const std::set<QString>& entries, int mode) override
    {
        warnings.push_back(entries);
        lastMode = mode;
        return answer;
    }
    int defaultLoads = 0;
    int trayUpdates = 0;
    int answer = 1;
    int lastMode = 0;
    std::vector<std::set<QString>> warnings;
};

// Calls the action with the first visible application-modal widget once one shows.
QTimer* AnswerNextModal(std::function<void(QWidget*)> action);
// Clicks the named child button, ticking the box's "checkBox" first when asked.
void Click(QWidget* box, const char* buttonName, bool tickCheckBox = false);
// The text of the box's "descriptionLabel".
QString Description(QWidget* box);

}  // namespace ViewsTest
