/*
 * Restyles the shared progress dialog and controls its button. The constructor renames the base's
 * label and button, swaps in the styled bar and hides the button. setMessageShowingCancelButton
 * brings the button back and links its click to the cancel delegate and the dismissal. wait cuts
 * that link and blocks in a nested event loop until the dialog is cancelled or destroyed.
 */
#include "app/views/NVTSUpdateProgressDialog.h"

#include "portable-core/log/DebugPrint.h"
#include "qt-core/Components/NVQTSafeConnect.h"
#include "style/widgets/ProgressBar.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QFontMetrics>
#include <QLabel>
#include <QPointer>
#include <QPushButton>

NPL_DBG_MODULE("NVTSUpdateProgressDialog");

NVTSUpdateProgressDialog::NVTSUpdateProgressDialog(const QString& message, QWidget* parent,
                                                   const QStringList& buttonTitles)
    : NVQTUpdateProgressDialog(message, parent)
{
    setProperty("nqss-override", QStringLiteral("NVTSUpdateProgressDialog"));
    // The base keeps its label and button (it updates them in setMessage); they take the styled
    // names here. The bar is replaced by the styled one.
    if (auto* label = findChild<QLabel*>(QLatin1String(sMessageLabelName)))
        label->setObjectName(QStringLiteral("messageLabel"));
    // Can be null when the base made no button; each later use in this class tests for that.
    mDoneButton = findChild<QPushButton*>();
    if (mDoneButton)
        mDoneButton->setObjectName(QStringLiteral("doneButton"));
    auto* bar = new NQUProgressBar(this);
    bar->setObjectName(QStringLiteral("progressBar"));
    bar->setAlignment(Qt::AlignCenter);
    setBar(bar);
    if (buttonTitles.isEmpty()) {
        if (mDoneButton)
            mDoneButton->setText(QCoreApplication::translate("", "OK"));
    } else {
        setLongestCancelButtonText(buttonTitles);
    }
    if (mDoneButton)
        mDoneButton->hide();
}

NVTSUpdateProgressDialog::~NVTSUpdateProgressDialog() = default;

void NVTSUpdateProgressDialog::setLongestCancelButtonText(const QStringList& titles)
{
    if (!mDoneButton || titles.isEmpty())
        return;
    const QFontMetrics metrics(mDoneButton->font());
    QString longest = titles.front();
    int widest = metrics.horizontalAdvance(longest);
    for (const QString& title : titles) {
        const int advance = metrics.horizontalAdvance(title);
        if (advance > widest) {
            widest = advance;
            longest = title;
        }
    }
    mDoneButton->setText(longest);
}

void NVTSUpdateProgressDialog::setMessageShowingCancelButton(const QString& message, const QString& title, int value,
                                                             int maximum)
{
    dbgCheckAssertion(!title.isEmpty(), __func__, __FILE__, __LINE__);
    if (auto* label = findChild<QLabel*>(QStringLiteral("messageLabel")))
        label->setText(message);
    if (!mDoneButton)
        return;
    mDoneButton->setText(title);
    mDoneButton->show();
    // If either number is negative, the bar keeps the range and value it had.
    if (value >= 0 && maximum >= 0) {
        setRange(0, maximum);
        setValue(value);
    }
    // Linked once, however often the message changes; a second link would run the delegate twice
    // for one press.
    if (!mCancelButtonConnection)
        mCancelButtonConnection =
            NVQTSafeConnect::SafeConnect(mDoneButton, &QPushButton::clicked, this, [this] {
                if (mCancelDelegate)
                    mCancelDelegate();
                dismiss();
            });
}

void NVTSUpdateProgressDialog::setCancelDelegate(std::function<void()> delegate)
{
    // Read only when the button is clicked, so it may be set or replaced after the button is
    // shown.
    mCancelDelegate = std::move(delegate);
}

void NVTSUpdateProgressDialog::wait()
{
    // Without this link a press during the wait no longer runs the delegate.
    if (mCancelButtonConnection) {
        disconnect(mCancelButtonConnection);
        mCancelButtonConnection = {};
    }
    if (wasCanceled())
        return;
    // Sleeps until an event arrives (there is no second run loop to serve on this platform);
    // the button's cancel or the dialog's end wakes it.
    QEventLoop loop;
    connect(this, &QProgressDialog::canceled, &loop, &QEventLoop::quit);
    connect(this, &QObject::destroyed, &loop, &QEventLoop::quit);
    // The dialog may be destroyed while the loop runs, so nothing after this line may touch a
    // member.
    loop.exec();
}
