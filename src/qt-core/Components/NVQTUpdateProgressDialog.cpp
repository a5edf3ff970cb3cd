/*
 * Turns Qt's progress dialog into one that the user cannot cancel while work runs. Qt's cancel
 * button serves as the finishing button: it stays hidden until setMessage gets a done title, and
 * pressing it emits canceled, which ends wait(). The expected order is display or
 * displayDeterminate, any number of setMessage calls, one with a done title, then wait and
 * dismiss.
 */
#include "qt-core/Components/NVQTUpdateProgressDialog.h"

#include <QEventLoop>
#include <QKeyEvent>
#include <QLabel>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>

NVQTUpdateProgressDialog::NVQTUpdateProgressDialog(const QString& title, QWidget* parent)
    : QProgressDialog(parent, Qt::WindowFlags()) {
    // The dialog filters its own events, so eventFilter sees keys before QDialog handles them.
    installEventFilter(this);
    mMessageLabel = new QLabel(this);
    mMessageLabel->setAlignment(Qt::AlignCenter);
    mMessageLabel->setWordWrap(true);
    mMessageLabel->setObjectName(QLatin1String(sMessageLabelName));

    setFixedSize(400, 150);
    setWindowTitle(title);
    // The dialog must therefore be created with new, and pointers to it must not be used after it
    // is closed.
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowFlags((windowFlags() & ~(Qt::WindowMaximizeButtonHint | Qt::WindowContextHelpButtonHint |
                                      Qt::WindowCloseButtonHint | Qt::MacWindowToolBarButtonHint)) |
                   Qt::CustomizeWindowHint);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    // With Qt's defaults, reaching the maximum resets and hides the dialog. The done stage sets 1
    // of 1, so its message and button would vanish at once.
    setAutoClose(false);
    setAutoReset(false);
    setModal(true);
    setWindowModality(Qt::ApplicationModal);
    setLabel(mMessageLabel);

    mDoneButton = new QPushButton(tr("OK"), this);
    mDoneButton->setDefault(true);
    // Hands the button to QProgressDialog, which connects its click to canceled. It is hidden
    // right after, as there is nothing to confirm yet.
    setCancelButton(mDoneButton);
    mDoneButton->hide();
    setMinimumDuration(0);
}

NVQTUpdateProgressDialog::~NVQTUpdateProgressDialog() = default;

void NVQTUpdateProgressDialog::display() {
    // An empty range, 0 to 0, is what makes Qt draw a busy indicator instead of a percentage.
    setRange(0, 0);
    setValue(0);
    show();
}

void NVQTUpdateProgressDialog::displayDeterminate() {
    setRange(0, 1);
    setValue(0);
    show();
}

void NVQTUpdateProgressDialog::setMessage(const QString& message, int value, int maximum, const QString& doneTitle) {
    mMessageLabel->setText(message);
    if (doneTitle.isEmpty()) {
        // A negative number in either place changes the text alone: value -1 with maximum 10
        // leaves the bar as it was.
        if (value >= 0 && maximum >= 0) {
            setRange(0, maximum);
            // For a modal dialog Qt processes pending events inside setValue, so other slots may
            // run before this returns.
            setValue(value);
        }
        mDoneButton->hide();
        return;
    }
    setRange(0, 1);
    setValue(1);
    mDoneButton->setText(doneTitle);
    mDoneButton->show();
    if (auto* bar = findChild<QProgressBar*>()) bar->hide();
}

void NVQTUpdateProgressDialog::wait() {
    // A press before this call has already emitted canceled, and the loop below would wait for a
    // signal that does not come again.
    if (wasCanceled()) return;
    // Sleeps until an event arrives; the button (through canceled) or the dialog's end wakes it.
    QEventLoop loop;
    connect(this, &QProgressDialog::canceled, &loop, &QEventLoop::quit);
    connect(this, &QObject::destroyed, &loop, &QEventLoop::quit);
    // The dialog may have been destroyed while the loop ran, so no member may be touched after
    // this line.
    loop.exec();
}

// Needed after a button press too: Qt's cancel only hides the dialog, while deletion is tied to
// closing.
void NVQTUpdateProgressDialog::dismiss() { close(); }

void NVQTUpdateProgressDialog::setStyleSheet(const QString& styleSheet) { QProgressDialog::setStyleSheet(styleSheet); }

void NVQTUpdateProgressDialog::setDoneButtonStyleSheet(const QString& styleSheet) {
    mDoneButton->setStyleSheet(styleSheet);
}

bool NVQTUpdateProgressDialog::eventFilter(QObject* object, QEvent* event) {
    if (object == this) {
        // Accepting the override tells Qt to deliver the key as an ordinary key press instead of
        // triggering a shortcut.
        if (event->type() == QEvent::ShortcutOverride) {
            event->accept();
            return true;
        }
        if (event->type() == QEvent::KeyPress) {
            const int key = static_cast<QKeyEvent*>(event)->key();
            if (key == Qt::Key_Return || key == Qt::Key_Enter) {
                // The key is swallowed even while the button is hidden, so Return cannot end the
                // dialog during the work.
                if (mDoneButton->isVisible()) mDoneButton->animateClick();
                event->accept();
                return true;
            }
            // QDialog would take Escape as a rejection and hide the dialog while the update is
            // still running.
            if (key == Qt::Key_Escape) {
                event->accept();
                return true;
            }
        }
    }
    return QProgressDialog::eventFilter(object, event);
}
