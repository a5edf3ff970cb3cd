#include "app/views/NVTSAudioUnitEditorWindow.h"

#include "app/controller/NVTSPreferences.h"
#include "app/views/NVTSAudioUnitEditorWindowController.h"

#include <QCloseEvent>

NVTSAudioUnitEditorWindow::NVTSAudioUnitEditorWindow(NVTSAudioUnitEditorWindowController* owner,
                                                     const std::string& effectID)
    : QWidget(nullptr), controller(owner), filterConfigID(effectID)
{
    setObjectName(QStringLiteral("NVTSAudioUnitEditorWindow"));
}

void NVTSAudioUnitEditorWindow::Open()
{
    if (!storedBounds.isEmpty())
        setGeometry(storedBounds);
    show();
    raise();
}

void NVTSAudioUnitEditorWindow::Close()
{
    if (controller && closable && viewInstalled)
        storeGeometry();
    QWidget::close();
}

void NVTSAudioUnitEditorWindow::SetWindowBounds(const QRect& bounds)
{
    storedBounds = bounds;
    setGeometry(bounds);
}

void NVTSAudioUnitEditorWindow::CheckPluginSettingsTimed()
{
    if (controller)
        controller->UpdateMixerConfigIfSettingsChanged();
}

void NVTSAudioUnitEditorWindow::storeGeometry()
{
    const QRect g = geometry();
    NVTSPreferences::GetInstance()->SetFilterWindowRect(NVCRectInteger{g.x(), g.y(), g.width(), g.height()},
                                                        filterConfigID);
}

void NVTSAudioUnitEditorWindow::closeEvent(QCloseEvent* event)
{
    // The registry lets the controller go on the next event-loop turn, after this handler.
    NVTSAudioUnitEditorWindowControllerBase::RemoveWindowController(filterConfigID);
    QWidget::closeEvent(event);
}

void NVTSAudioUnitEditorWindow::resizeEvent(QResizeEvent* event)
{
    if (!viewInstalled)
        return;
    QWidget::resizeEvent(event);
    storeGeometry();
}

void NVTSAudioUnitEditorWindow::moveEvent(QMoveEvent* event)
{
    if (!viewInstalled)
        return;
    QWidget::moveEvent(event);
    storeGeometry();
}
