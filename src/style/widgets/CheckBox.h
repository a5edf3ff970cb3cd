// A check box styled by the engine's "NQUCheckBox" sheet; it re-polishes on repolishIfNeeded.
// Threads: GUI thread.
#pragma once

#include <QCheckBox>

class NQUCheckBox : public QCheckBox {
    Q_OBJECT
public:
    explicit NQUCheckBox(QWidget* parent = nullptr);
    NQUCheckBox(const QString& text, QWidget* parent = nullptr);

public Q_SLOTS:
    void onRepolish();
};
