// The effects popover's page for a channel without effects: the store's logo, a short text and
// a button to the store's plug-in page over a background picture.
// Threads: GUI thread.
#pragma once

#include <QWidget>

class NVTSEmptyEffectListWidget : public QWidget {
    Q_OBJECT
public:
    explicit NVTSEmptyEffectListWidget(QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;
};
