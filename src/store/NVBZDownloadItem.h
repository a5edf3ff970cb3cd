// One row of the download list: the file-type icon, the name (elided to the row's width) and,
// by the download's status, a progress bar with its text, a finished text or a failure text,
// with the abort, failure and information buttons.
// Threads: GUI thread.
#pragma once

#include "store/NVBZDownloadHistory.h"
#include "store/NVBZDownloadList.h"

#include <QString>
#include <QWidget>

class NVBZDownloadAbortButton;
class NVBZDownloadFileTypeIconLabel;
class NVBZDownloadFinishedLabel;
class NVBZDownloadInfoButton;
class NVBZDownloadProgressBar;
class NVBZDownloadProgressLabel;
class NVBZDownloadSeparatorLine;
class NVBZDownloadTitleLabel;
class NVBZDownloadWarningButton;
class NVBZDownloadWarningLabel;

class NVBZDownloadItem : public QWidget {
    Q_OBJECT
public:
    explicit NVBZDownloadItem(const NVBZDownloadHistory::Entry& entry, QWidget* parent = nullptr);

    // Takes the entry's id and name when the id is new, then sets the widgets by its status.
    void updateData(const NVBZDownloadHistory::Entry& entry);
    // The name, elided at the right to the title label's width.
    void updateTitle();

    const QString& uniqueId() const { return m_uniqueId; }
    const QString& name() const { return m_name; }

signals:
    void triggered(QString uniqueId, NVBZDownloadList::Trigger trigger);

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    QString m_uniqueId;
    QString m_name;
    NVBZDownloadFileTypeIconLabel* iconLabel = nullptr;
    NVBZDownloadTitleLabel* titleLabel = nullptr;
    NVBZDownloadProgressBar* progressBar = nullptr;
    NVBZDownloadProgressLabel* progressLabel = nullptr;
    NVBZDownloadWarningLabel* warningLabel = nullptr;
    NVBZDownloadFinishedLabel* finishedLabel = nullptr;
    NVBZDownloadAbortButton* abortButton = nullptr;
    NVBZDownloadWarningButton* warningButton = nullptr;
    NVBZDownloadInfoButton* infoButton = nullptr;
    NVBZDownloadSeparatorLine* separatorLine = nullptr;
};
