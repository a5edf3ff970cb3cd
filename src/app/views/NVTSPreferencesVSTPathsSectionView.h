// The framed plug-in folder section of the preferences; paints its sheet's background and border.
// Threads: GUI thread only.
#pragma once

#include <QWidget>

class NVTSPreferencesVSTPathsSectionView : public QWidget {
    Q_OBJECT
public:
    explicit NVTSPreferencesVSTPathsSectionView(QWidget* parent = nullptr, Qt::WindowFlags flags = {});
};
