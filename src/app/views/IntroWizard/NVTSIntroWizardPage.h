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

    // The page's header and message; null on a page without texts.
    NVTSLabel* headerLabel() const { return mHeader; }
    NVTSLabel* messageLabel() const { return mMessage; }
    virtual void setHeaderAndTextEnabled(bool enabled);

protected:
    // A word-wrapped text of the page, named and aligned as given.
    NVTSLabel* makeText(const QString& text, const char* name, Qt::Alignment alignment);
    // Styles the header and message as the wizard's texts.
    void setupUI();

    NVTSLabel* mHeader = nullptr;
    NVTSLabel* mMessage = nullptr;
};
