// A radio button styled by the engine's "NQURadioButton" sheet; it re-polishes on repolishIfNeeded.
// Threads: GUI thread.
#pragma once

#include <QRadioButton>

class NQURadioButton : public QRadioButton {
    Q_OBJECT
public:
    explicit NQURadioButton(QWidget* parent = nullptr);
    NQURadioButton(const QString& text, QWidget* parent = nullptr);

public Q_SLOTS:
    void onRepolish();
};
