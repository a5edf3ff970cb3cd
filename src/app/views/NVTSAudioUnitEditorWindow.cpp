#include "app/views/NVTSAudioUnitEditorWindow.h"

#include "app/NVTSApplication.h"

#include "app/controller/NVTSPreferences.h"
#include "app/views/NVTSAudioUnitEditorWindowController.h"
#include "app/views/NVTSEffectsSettingViewController.h"

#include <QCloseEvent>
#include <QCoreApplication>

NVTSAudioUnitEditorWindow::NVTSAudioUnitEditorWindow(NVTSAudioUnitEditorWindowController* owner,
                                                     const std::string& effectID)
    : QWidget(NVTSEffectsSettingViewController::GetMainWindow(), Qt::Dialog)
{
    // Owned by the main window as a window of its own, of the dialog type: X11 window managers keep
    // only such windows (WM_TRANSIENT_FOR) above their owner, not plain windows of an owner.
    setObjectName(QStringLiteral("NVTSAudioUnitEditorWindow"));
    controller = owner;
    effectIdentifier = effectID;
}

NVTSAudioUnitEditorWindow::~NVTSAudioUnitEditorWindow()
{
    if (controller)
        controller->WindowDestroyed();
}

void NVTSAudioUnitEditorWindow::SetWindowBounds(const NVCRectInteger& newBounds)
{
    NVTSAudioUnitEditorWindowBase::SetWindowBounds(newBounds);
    setGeometry(newBounds.x, newBounds.y, newBounds.width, newBounds.height);
}

NVCRectInteger NVTSAudioUnitEditorWindow::GetWindowBounds() const
{
    const QRect g = geometry();
    return NVCRectInteger{g.x(), g.y(), g.width(), g.height()};
}

QRect NVTSAudioUnitEditorWindow::GetWindowFrame() const
{
    return geometry();
}

void NVTSAudioUnitEditorWindow::Open()
{
    NVTSAudioUnitEditorWindowBase::Open();
    show();
    raise();
}

void NVTSAudioUnitEditorWindow::Close()
{
    NVTSAudioUnitEditorWindowBase::Close();
    mClosingForController = true;
    QWidget::close();
    mClosingForController = false;
}

void NVTSAudioUnitEditorWindow::CheckPluginSettingsTimed()
{
    if (auto* editor = dynamic_cast<NVTSAudioUnitEditorWindowController*>(controller))
        editor->UpdateMixerConfigIfSettingsChanged();
}

void NVTSAudioUnitEditorWindow::storeGeometry()
{
    const QRect g = geometry();
    NVTSPreferences::GetInstance()->SetFilterWindowRect(NVCRectInteger{g.x(), g.y(), g.width(), g.height()},
                                                        effectIdentifier);
}

void NVTSAudioUnitEditorWindow::closeEvent(QCloseEvent* event)
{
    if (!mClosingForController) {
        // Closed by the user: the bounds are kept and the controller goes on the next turn. A
        // change made since the last look at the effect's settings reaches the configuration
        // (and its save) now; not during the quit, which has saved already and must not wait on
        // an effect.
        auto* application = qobject_cast<NVTSApplication*>(QCoreApplication::instance());
        if (!(application && application->IsQuitting()))
            CheckPluginSettingsTimed();
        if (controller && closable && viewInstalled)
            storeGeometry();
        NVTSAudioUnitEditorWindowControllerBase::RemoveWindowController(effectIdentifier);
    }
    QWidget::closeEvent(event);
}

void NVTSAudioUnitEditorWindow::resizeEvent(QResizeEvent* event)
{
    if (fillingView)
        fillingView->resize(size());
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
