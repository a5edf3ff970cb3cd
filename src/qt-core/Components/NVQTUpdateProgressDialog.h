// A small application-modal dialog for long updates: a message, a busy or determinate bar and,
// once the work is over, one button that closes it. While it is up, Escape and the program's
// shortcuts do nothing; Return or Enter presses the button once it is shown. It deletes itself
// when closed.
//
// Threads: GUI thread.
#pragma once

#include <QProgressDialog>

class QLabel;
class QPushButton;

class NVQTUpdateProgressDialog : public QProgressDialog {
    Q_OBJECT
public:
    static constexpr const char* sMessageLabelName = "updateProgressDialogMessageLabel";

    explicit NVQTUpdateProgressDialog(const QString& title, QWidget* parent = nullptr);
    ~NVQTUpdateProgressDialog() override;

    // Shows a busy indicator at once.
    void display();
    // Shows a bar from 0 to 1 at 0 at once.
    void displayDeterminate();
    // With an empty done title the work goes on: a value and maximum that are both not negative
    // set the bar (0 to maximum), and the button is hidden. With a done title the work is over:
    // the bar is full and hidden and the button shows the title.
    void setMessage(const QString& message, int value, int maximum, const QString& doneTitle);
    // Returns once the button was pressed (or the dialog went away), sleeping in an event loop.
    void wait();
    // Closes the dialog, which deletes it.
    void dismiss();
    void setStyleSheet(const QString& styleSheet);
    void setDoneButtonStyleSheet(const QString& styleSheet);

protected:
    bool eventFilter(QObject* object, QEvent* event) override;

private:
    QLabel* mMessageLabel = nullptr;
    QPushButton* mDoneButton = nullptr;
};
