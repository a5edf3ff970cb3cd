// The top-level window that hosts one effect's editor view. It remembers its rectangle per
// effect once the view is installed, and its close drops its controller from the registry.
// Threads: GUI thread.
#pragma once

#include <QWidget>

#include <string>

class NVTSAudioUnitEditorWindowController;

class NVTSAudioUnitEditorWindow : public QWidget {
    Q_OBJECT
public:
    NVTSAudioUnitEditorWindow(NVTSAudioUnitEditorWindowController* controller, const std::string& filterConfigID);

    void Open();
    void Close();
    void SetWindowBounds(const QRect& bounds);

    NVTSAudioUnitEditorWindowController* controller = nullptr;
    std::string filterConfigID;
    std::string windowName;
    QRect storedBounds;
    bool closable = true;
    bool viewInstalled = false;

public Q_SLOTS:
    void CheckPluginSettingsTimed();

protected:
    void closeEvent(QCloseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void moveEvent(QMoveEvent* event) override;

private:
    void storeGeometry();
};
