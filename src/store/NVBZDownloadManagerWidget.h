// The store's part of the mixer view's tool bar: the download button, shown while the download
// history is not empty, and the popup with the download list that a press opens. It follows
// the download manager through its signals; the list lives as long as the widget and moves
// into each popup and back.
// Threads: GUI thread.
#pragma once

#include <QPointer>
#include <QString>
#include <QWidget>

class NVBZDownloadButton;
class NVBZDownloadList;
class NVBZDownloadManager;
class NVBZDownloadPopup;

class NVBZDownloadManagerWidget : public QWidget {
    Q_OBJECT
public:
    explicit NVBZDownloadManagerWidget(QWidget* parent = nullptr);
    ~NVBZDownloadManagerWidget() override;

    // Follows this manager from now on (not owned); the mixer view sets it once.
    void setDownloadManager(NVBZDownloadManager* manager);
    // Opens the popup with the list, anchored at the button; nothing without a manager.
    void presentPopup();
    // Whether a download of the history has failed.
    bool shouldPresentWarning() const;

    NVBZDownloadButton* button() const { return downloadButton; }
    NVBZDownloadList* list() const { return downloadContent; }
    NVBZDownloadPopup* currentPopup() const { return popup; }

signals:
    // The user asked for the information of a completed download.
    void requestInfo(QString uniqueId);

private slots:
    void onDownloadHistoryChanged();
    void onDownloadStarted(QString uniqueId);
    void onDownloadFinished(QString uniqueId, QString filePath);
    void onDownloadAborted(QString uniqueId);
    void onDownloadFailed(QString uniqueId, QString error);
    void onDownloadProgressChanged(QString uniqueId);

private:
    void syncContent();

    NVBZDownloadButton* downloadButton = nullptr;
    NVBZDownloadList* downloadContent = nullptr;
    NVBZDownloadPopup* popup = nullptr;  // deletes itself on close; forgotten when destroyed
    QPointer<NVBZDownloadManager> manager;
};
