// One collapsible section of the microphone settings popover; its own sheet paints it (dark
// rounded panel).
// Threads: GUI thread.
#pragma once

#include <QWidget>

class NVTSMicSettingsSectionView : public QWidget {
    Q_OBJECT
public:
    explicit NVTSMicSettingsSectionView(QWidget* parent = nullptr, Qt::WindowFlags flags = Qt::WindowFlags());
};
