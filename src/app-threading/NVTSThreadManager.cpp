#include "app-threading/NVTSThreadManager.h"

#include "portable-core/log/DebugPrint.h"
#include "portable-core/threads/NplHandOver.h"
#include "qt-core/Components/NVQTSafeConnect.h"

#include <QCoreApplication>
#include <QThread>
#include <QTimer>

NPL_DBG_MODULE("NVTSThreadManager");

namespace {

QThread* mainThread()
{
    QCoreApplication* app = QCoreApplication::instance();
    return app != nullptr ? app->thread() : nullptr;
}

}  // namespace

void NVTSThreadManager::dispatchToMainThread(std::function<void()> job)
{
    QThread* thread = mainThread();
    if (thread == nullptr) {
        NPL_ERR("No application object: job dropped");
        return;
    }
    dispatchToThread(thread, std::move(job));
}

// A single-shot timer that lives on the target thread carries the job: its start is queued to
// that thread, so the job runs on a later pass of the target's event loop.
void NVTSThreadManager::dispatchToThread(QThread* thread, std::function<void()> job)
{
    if (!job) {
        NPL_ERR("Empty job refused");
        return;
    }
    if (thread == nullptr) {
        NPL_ERR("No target thread: job dropped");
        return;
    }
    auto* timer = new QTimer();
    timer->moveToThread(thread);
    timer->setSingleShot(true);
    NVQTSafeConnect::SafeConnect(
        timer, &QTimer::timeout, timer,
        [timer, job = std::move(job)]() {
            NplHandOverReceive(QThread::currentThread());  // before reading the captures
            job();
            timer->deleteLater();
        },
        Qt::DirectConnection);
    NplHandOverSend(thread);
    QMetaObject::invokeMethod(timer, "start", Qt::QueuedConnection, Q_ARG(int, 0));
}

void NVTSThreadManager::dispatchToMainThreadIfAsync(std::function<void()> job)
{
    if (!job) {
        NPL_ERR("Empty job refused");
        return;
    }
    if (QThread::currentThread() == mainThread()) {
        job();
        return;
    }
    dispatchToMainThread(std::move(job));
}
