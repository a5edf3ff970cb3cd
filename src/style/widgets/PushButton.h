// A push button styled by the engine's "NQUPushButton" sheet, which reads whether it is the
// default button ("nqss-var-isDefault", published on every repolish and show).
// Threads: GUI thread.
#pragma once

#include <QPushButton>

class NQUPushButton : public QPushButton {
    Q_OBJECT
public:
    explicit NQUPushButton(QWidget* parent = nullptr);
    NQUPushButton(const QString& text, QWidget* parent = nullptr);

public Q_SLOTS:
    void onRepolish();

protected:
    void showEvent(QShowEvent* event) override;
};
