/*
 * Keeps the button and the list in step with the manager and passes the user's wishes back to it.
 * Signals that change the set or the status of downloads refill everything through syncContent,
 * while progress touches the button and one row. The list is lent out: presentPopup puts it into a
 * new popup, and the handler of the popup's destroyed signal takes it back and clears the pointer.
 * Popups are deleted some time after closing, so a non-null pointer may mean one that is already
 * closed.
 */
#include "store/NVBZDownloadManagerWidget.h"

#include "store/NVBZDownloadButton.h"
#include "store/NVBZDownloadList.h"
#include "store/NVBZDownloadManager.h"
#include "store/NVBZDownloadPopup.h"

#include <QVBoxLayout>

#include <algorithm>

NVBZDownloadManagerWidget::NVBZDownloadManagerWidget(QWidget* parent) : QWidget(parent)
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    downloadButton = new NVBZDownloadButton(this);
    downloadButton->setObjectName(QStringLiteral("downloadButton"));
    downloadButton->setFocusPolicy(Qt::ClickFocus);
    layout->addWidget(downloadButton);

    downloadContent = new NVBZDownloadList(this);
    downloadContent->setObjectName(QStringLiteral("downloadContent"));
    downloadContent->hide();

    // The manager is watched by a QPointer, which turns null when it is destroyed, hence the test
    // here and in the other handlers.
    connect(downloadContent, &NVBZDownloadList::cleanList, this, [this] {
        if (manager)
            manager->cleanHistory();
    });
    connect(downloadContent, &NVBZDownloadList::triggered, this,
            [this](const QString& id, NVBZDownloadList::Trigger trigger) {
                if (!manager)
                    return;
                switch (trigger) {
                case NVBZDownloadList::Abort:
                    manager->abortDownload(id);
                    break;
                case NVBZDownloadList::Remove:
                    manager->removeEntry(id);
                    break;
                case NVBZDownloadList::Info:
                    emit requestInfo(id);
                    break;
                }
            });
    connect(downloadContent, &NVBZDownloadList::resized, this, [this] {
        if (popup)
            popup->adjustSize();
    });
    connect(downloadButton, &QPushButton::clicked, this, [this] {
        if (!manager)
            return;
        presentPopup();
        // Marks after the list is filled; the popup's end marks again, which covers downloads that
        // finish while it is open.
        manager->scheduleCleanHistory();
    });
}

NVBZDownloadManagerWidget::~NVBZDownloadManagerWidget()
{
    // A popup still open goes first, with the list inside it, and without calling back.
    if (popup) {
        // The destroyed handler would otherwise hand the list back to a widget already being torn
        // down.
        disconnect(popup, nullptr, this, nullptr);
        delete popup;
    }
}

void NVBZDownloadManagerWidget::setDownloadManager(NVBZDownloadManager* newManager)
{
    // Without this the previous manager would go on driving the widget, and setting the same one
    // twice would double the connections.
    if (manager)
        disconnect(manager, nullptr, this, nullptr);
    manager = newManager;
    if (manager) {
        connect(manager, &NVBZDownloadManager::historyChanged, this, &NVBZDownloadManagerWidget::onDownloadHistoryChanged);
        connect(manager, &NVBZDownloadManager::downloadAborted, this, &NVBZDownloadManagerWidget::onDownloadAborted);
        connect(manager, &NVBZDownloadManager::downloadFailed, this, &NVBZDownloadManagerWidget::onDownloadFailed);
        connect(manager, &NVBZDownloadManager::downloadFinished, this, &NVBZDownloadManagerWidget::onDownloadFinished);
        connect(manager, &NVBZDownloadManager::downloadStarted, this, &NVBZDownloadManagerWidget::onDownloadStarted);
        connect(manager, &NVBZDownloadManager::downloadProgressChanged, this,
                &NVBZDownloadManagerWidget::onDownloadProgressChanged);
    }
    downloadContent->setClearButtonVisible(true);
    syncContent();
}

void NVBZDownloadManagerWidget::onDownloadHistoryChanged()
{
    syncContent();
}

void NVBZDownloadManagerWidget::onDownloadStarted(QString)
{
    syncContent();
}

void NVBZDownloadManagerWidget::onDownloadFinished(QString, QString)
{
    syncContent();
}

void NVBZDownloadManagerWidget::onDownloadAborted(QString)
{
    syncContent();
}

void NVBZDownloadManagerWidget::onDownloadFailed(QString, QString)
{
    syncContent();
}

void NVBZDownloadManagerWidget::onDownloadProgressChanged(QString uniqueId)
{
    if (!manager)
        return;
    // The button shows the whole batch, the row its own entry; no full refill, as the set of rows
    // is unchanged.
    downloadButton->setProgress(manager->downloadProgress());
    if (const auto entry = manager->downloadEntry(uniqueId))
        downloadContent->updateItem(*entry);
}

bool NVBZDownloadManagerWidget::shouldPresentWarning() const
{
    if (!manager)
        return false;
    // Looks at hidden entries too, so a failure without a row still raises the warning.
    const auto& history = manager->downloadHistory();
    return std::any_of(history.begin(), history.end(), [](const auto& entry) {
        return entry.status == NVBZDownloadCommon::DownloadStatus::Failed;
    });
}

void NVBZDownloadManagerWidget::syncContent()
{
    if (!manager) {
        // Nothing to follow: an empty history.
        downloadButton->setWarning(false);
        // The same value downloadProgress() gives when there is no batch.
        downloadButton->setProgress(-1);
        downloadContent->updateList({});
        if (popup)
            popup->close();
        hide();
        return;
    }
    const auto& history = manager->downloadHistory();
    downloadButton->setWarning(shouldPresentWarning());
    downloadButton->setProgress(manager->downloadProgress());
    downloadContent->updateList(history);
    if (popup) {
        // A closed popup awaiting deletion must not be shown again.
        if (popup->isVisible())
            popup->present(downloadButton);
        if (history.empty())
            popup->close();
    }
    setVisible(!history.empty());
}

void NVBZDownloadManagerWidget::presentPopup()
{
    if (!manager)
        return;
    downloadContent->updateList(manager->downloadHistory());
    downloadContent->show();

    // close() defers the deletion, so the old popup's destroyed signal arrives after the pointer
    // names the new one.
    if (popup)
        popup->close();
    popup = new NVBZDownloadPopup(this);
    popup->setObjectName(QStringLiteral("downloadPopup"));
    // Closing has to end in deletion, because the list comes back on the destroyed signal alone.
    popup->setAttribute(Qt::WA_DeleteOnClose);
    NQUBalloonPopup::_geometry geometry;
    geometry.arrowLength = 16.0;
    geometry.arrowBase = 0.0;
    geometry.arrowTipRadius = 2.0;
    geometry.sideMargin = 0;
    geometry.cornerRadius = 8;
    popup->setBalloonGeometry(geometry);
    popup->setContentsWidget(downloadContent);
    popup->present(downloadButton);

    // The popup announces its end before its children go, so the list comes back alive.
    connect(popup, &QObject::destroyed, this, [this, created = popup] {
        // Then the list already belongs to the newer popup and must stay there. The captured
        // pointer is compared, not dereferenced.
        if (popup != created)
            return;
        popup = nullptr;
        downloadContent->hide();
        // Left inside, the list would be deleted with the popup and downloadContent would dangle.
        downloadContent->setParent(this);
        if (manager)
            manager->scheduleCleanHistory();
    });
}
