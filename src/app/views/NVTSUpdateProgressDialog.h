// The styled progress window of microphone firmware updates: the shared progress dialog with a
// styled bar, a done button as wide as the longest of the titles it may show, an optional
// cancel action and a wait that sleeps in an event loop until the button cancels the dialog.
// Threads: GUI thread.
#pragma once

#include "qt-core/Components/NVQTUpdateProgressDialog.h"

#include <QMetaObject>
#include <QStringList>

#include <functional>

class QPushButton;

class NVTSUpdateProgressDialog : public NVQTUpdateProgressDialog {
    Q_OBJECT
public:
    // An empty title list gives the button the text "OK".
    NVTSUpdateProgressDialog(const QString& message, QWidget* parent, const QStringList& buttonTitles);
    ~NVTSUpdateProgressDialog() override;

    // The title with the greatest advance in the button's font; the first of equal ones.
    void setLongestCancelButtonText(const QStringList& titles);
    // Shows the message and the button with the title; a value and maximum that are both not
    // negative set the bar. The button's click calls the cancel delegate, then dismisses.
    void setMessageShowingCancelButton(const QString& message, const QString& title, int value, int maximum);
    void setCancelDelegate(std::function<void()> delegate);
    // Returns once the dialog was cancelled; the button then only cancels.
    void wait();

    QPushButton* doneButton() const { return mDoneButton; }

private:
    QPushButton* mDoneButton = nullptr;
    QMetaObject::Connection mCancelButtonConnection;
    std::function<void()> mCancelDelegate;
};
