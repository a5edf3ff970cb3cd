// The window that hosts one effect's editor view: a window of its own kept above the main window
// (its owner, when there is one). It takes the bounds its controller restores when it opens,
// remembers its rectangle per effect once the view is installed, and a close by the user drops
// its controller from the registry.
// Threads: GUI thread.
#pragma once

#include "app/views/NVTSAudioUnitEditorWindowBase.h"

#include <QPointer>
#include <QWidget>

#include <string>

class NVTSAudioUnitEditorWindowController;

class NVTSAudioUnitEditorWindow : public QWidget, public NVTSAudioUnitEditorWindowBase {
    Q_OBJECT
public:
    NVTSAudioUnitEditorWindow(NVTSAudioUnitEditorWindowController* controller, const std::string& filterConfigID);
    ~NVTSAudioUnitEditorWindow() override;

    void SetWindowBounds(const NVCRectInteger& bounds) override;
    // The window's current geometry.
    NVCRectInteger GetWindowBounds() const override;
    void Open() override;
    // Closes without dropping the registration (the controller decides that).
    void Close() override;
    QRect GetWindowFrame() const override;

    bool closable = true;
    bool viewInstalled = false;
    // A view that takes the window's size (the generic view, which scrolls); unset, the window
    // follows its view instead.
    QPointer<QWidget> fillingView;

public Q_SLOTS:
    void CheckPluginSettingsTimed();

protected:
    void closeEvent(QCloseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void moveEvent(QMoveEvent* event) override;

private:
    void storeGeometry();
    bool mClosingForController = false;
};
