// Base of the intro wizard's pages: an optional header and message, styled as the wizard's
// texts, which the wizard can grey out.
// Threads: GUI thread only.
#pragma once

#include <QWidget>

class NVTSLabel;

class NVTSIntroWizardPage : public QWidget {
    Q_OBJECT
public:
    explicit NVTSIntroWizardPage(QWidget* parent);
    ~NVTSIntroWizardPage() override = 0;

    virtual NVTSLabel* headerLabel() const { return nullptr; }
    virtual NVTSLabel* messageLabel() const { return nullptr; }
    virtual void setHeaderAndTextEnabled(bool enabled);

protected:
    void setupUI();
};
