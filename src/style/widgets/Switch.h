// An on/off switch: a check box that the "NQUSwitch" sheet draws as a pill with a knob; it
// re-polishes on repolishIfNeeded.
// Threads: GUI thread.
#pragma once

#include <QCheckBox>

class NQUSwitch : public QCheckBox {
    Q_OBJECT
public:
    explicit NQUSwitch(QWidget* parent = nullptr);
    NQUSwitch(const QString& text, QWidget* parent = nullptr);

public Q_SLOTS:
    void onRepolish();
};
