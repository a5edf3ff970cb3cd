// A progress bar styled by the engine's "NQUProgressBar" sheet; it re-polishes on
// repolishIfNeeded.
// Threads: GUI thread.
#pragma once

#include <QProgressBar>

class NQUProgressBar : public QProgressBar {
    Q_OBJECT
public:
    explicit NQUProgressBar(QWidget* parent = nullptr);

public Q_SLOTS:
    void onRepolish();
};
