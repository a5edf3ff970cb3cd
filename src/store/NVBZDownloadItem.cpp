/*
 * Builds all widgets of a row once and afterwards only changes their contents and visibility. Each
 * update carries a history entry: its id decides whether name and icon are taken over, its status
 * which widgets show. The row can therefore be handed a different download at any time, and its
 * button clicks go out as a signal with the id it holds at that moment.
 */
#include "store/NVBZDownloadItem.h"

#include "store/NVBZDownloadAbortButton.h"
#include "store/NVBZDownloadFileTypeIconLabel.h"
#include "store/NVBZDownloadFinishedLabel.h"
#include "store/NVBZDownloadInfoButton.h"
#include "store/NVBZDownloadProgressBar.h"
#include "store/NVBZDownloadProgressLabel.h"
#include "store/NVBZDownloadSeparatorLine.h"
#include "store/NVBZDownloadTitleLabel.h"
#include "store/NVBZDownloadUtils.h"
#include "store/NVBZDownloadWarningButton.h"
#include "store/NVBZDownloadWarningLabel.h"

#include <QFontMetrics>
#include <QHBoxLayout>
#include <QVBoxLayout>

#include <algorithm>

NVBZDownloadItem::NVBZDownloadItem(const NVBZDownloadHistory::Entry& entry, QWidget* parent) : QWidget(parent)
{
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(24, 4, 24, 2);
    outer->setSpacing(12);
    auto* row = new QHBoxLayout();
    outer->addLayout(row);

    iconLabel = new NVBZDownloadFileTypeIconLabel(this);
    iconLabel->setObjectName(QStringLiteral("iconLabel"));
    iconLabel->setFixedSize(40, 40);
    row->addWidget(iconLabel);

    // Progress, failure and finished texts share this column; the status decides which of them is
    // visible, so they take each other's place under the title.
    auto* texts = new QVBoxLayout();
    texts->setContentsMargins(0, 2, 0, 2);
    texts->setSpacing(2);
    titleLabel = new NVBZDownloadTitleLabel(this);
    titleLabel->setObjectName(QStringLiteral("titleLabel"));
    titleLabel->setTextFormat(Qt::PlainText);  // the name comes from the store: never markup
    texts->addWidget(titleLabel);
    progressBar = new NVBZDownloadProgressBar(this);
    progressBar->setObjectName(QStringLiteral("progressBar"));
    // The figures appear in the progress label below, as the bar is only 4 pixels high.
    progressBar->setTextVisible(false);
    progressBar->setFixedHeight(4);
    texts->addWidget(progressBar);
    progressLabel = new NVBZDownloadProgressLabel(this);
    progressLabel->setObjectName(QStringLiteral("progressLabel"));
    texts->addWidget(progressLabel);
    warningLabel = new NVBZDownloadWarningLabel(this);
    warningLabel->setObjectName(QStringLiteral("warningLabel"));
    texts->addWidget(warningLabel);
    finishedLabel = new NVBZDownloadFinishedLabel(this);
    finishedLabel->setObjectName(QStringLiteral("finishedLabel"));
    texts->addWidget(finishedLabel);
    row->addLayout(texts);

    abortButton = new NVBZDownloadAbortButton(this);
    abortButton->setObjectName(QStringLiteral("abortButton"));
    abortButton->setFixedSize(18, 18);
    row->addWidget(abortButton);
    warningButton = new NVBZDownloadWarningButton(this);
    warningButton->setObjectName(QStringLiteral("warningButton"));
    warningButton->setFixedSize(18, 18);
    warningButton->setEnabled(false);  // a status icon, not a button to press
    row->addWidget(warningButton);
    infoButton = new NVBZDownloadInfoButton(this);
    infoButton->setObjectName(QStringLiteral("infoButton"));
    infoButton->setFixedSize(18, 18);
    row->addWidget(infoButton);

    separatorLine = new NVBZDownloadSeparatorLine(this);
    separatorLine->setObjectName(QStringLiteral("separatorLine"));
    separatorLine->setFixedHeight(1);
    outer->addWidget(separatorLine);

    setFixedHeight(58);
    // Sets the first visibility of all status widgets; before this call none of them has been
    // hidden.
    updateData(entry);

    // The id is read when the click happens, not when the connection is made, so a reused row
    // reports the download it shows now.
    connect(abortButton, &QPushButton::clicked, this, [this] { emit triggered(m_uniqueId, NVBZDownloadList::Abort); });
    connect(infoButton, &QPushButton::clicked, this, [this] { emit triggered(m_uniqueId, NVBZDownloadList::Info); });
}

void NVBZDownloadItem::updateData(const NVBZDownloadHistory::Entry& entry)
{
    // Name and icon are fixed for an id, so frequent progress updates skip the eliding and the
    // re-polish. A later entry with the same id but another name keeps the old title. A default
    // entry has an empty id, equal to the initial one, and so leaves the title blank and the icon
    // at Unknown.
    if (entry.id != m_uniqueId) {
        m_uniqueId = entry.id;
        m_name = entry.name;
        updateTitle();
        iconLabel->setFileType(entry.type);
    }

    using Status = NVBZDownloadCommon::DownloadStatus;
    // Bar, progress text, failure text, finished text, then the three buttons.
    const auto show = [this](int value, bool bar, const QString& progress, bool progressShown, const QString& warning,
                             const QString& finished, bool abort, bool failed, bool info) {
        // Every call sets every status widget, so nothing of the previous status or download
        // remains in a reused row.
        progressBar->setValue(value);
        progressBar->setVisible(bar);
        progressLabel->setText(progress);
        progressLabel->setVisible(progressShown);
        warningLabel->setText(warning);
        warningLabel->setVisible(!warning.isEmpty());
        finishedLabel->setText(finished);
        finishedLabel->setVisible(!finished.isEmpty());
        abortButton->setVisible(abort);
        warningButton->setVisible(failed);
        infoButton->setVisible(info);
    };
    switch (entry.status) {
    case Status::Init:
        // Not started yet: an empty bar and an abort button, with the progress label shown but
        // blank.
        show(0, true, QString(), true, QString(), QString(), true, false, false);
        break;
    case Status::Downloading: {
        // A total of 0 means no percentage can be computed and must not reach the division; the
        // bar then stays at 0 while the text still gets the received bytes. Otherwise 512 of 2048
        // bytes gives 51200 / 2048 = 25, and 1500 of 1000 gives 150, cut to 100.
        const quint64 total = entry.bytesTotal;
        // A server that sends more than it announced still fills the bar no further than 100.
        const quint64 percent = total == 0 ? 0 : std::min<quint64>(quint64(entry.bytesReceived) * 100 / total, 100);
        show(int(percent), true,
             NVBZDownloadUtils::progressText(quint64(entry.bytesReceived), total, quint64(entry.speed)), true,
             QString(), QString(), true, false, false);
        break;
    }
    // The three end states hide bar, progress text and abort button; the information button
    // remains for a completed download only.
    case Status::Aborted:
        show(0, false, QString(), false, QString(), tr("Download aborted"), false, false, false);
        break;
    case Status::Completed:
        show(0, false, QString(), false, QString(), tr("Download completed"), false, false, true);
        break;
    case Status::Failed:
        show(0, false, QString(), false, tr("Download failed"), QString(), false, true, false);
        break;
    }
}

void NVBZDownloadItem::updateTitle()
{
    // Elides from the full name kept in the row, not from the label's text, so a name that was cut
    // returns in full when the label grows.
    titleLabel->setText(QFontMetrics(titleLabel->font()).elidedText(m_name, Qt::ElideRight, titleLabel->width()));
}

void NVBZDownloadItem::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // The cut depends on the label's width, so it has to be made again for each new size.
    updateTitle();
}
