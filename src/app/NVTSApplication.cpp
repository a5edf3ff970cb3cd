#include "app/NVTSApplication.h"

#include "app/controller/NVTSApplicationController.h"
#include "portable-core/log/DebugPrint.h"

#include <QFileOpenEvent>

NPL_DBG_MODULE("NVTSApplicationObject");

NVTSApplication::NVTSApplication(int& argc, char** argv, int flags, bool startRotatedLog)
    : NVQTBaseApplication(argc, argv, flags, startRotatedLog)
{
}

NVTSApplication::~NVTSApplication() = default;

void NVTSApplication::onQuitApplication()
{
    NPL_INF("Quit requested");
    NVQTBaseApplication::onQuitApplication();
}

bool NVTSApplication::event(QEvent* event)
{
    if (event->type() == QEvent::FileOpen) {
        if (auto controller = mController.lock())
            controller->HandleOpenFileEvent(static_cast<QFileOpenEvent*>(event)->file());
        return true;
    }
    return NVQTBaseApplication::event(event);
}
