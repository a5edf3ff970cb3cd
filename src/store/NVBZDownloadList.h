// The content of the download popup: the headline "Downloads", a "Clear" button in the top
// right corner and a column of rows (NVBZDownloadItem), newest download first, at most four
// rows high; more rows scroll. The rows are reused: the column grows or shrinks to the number
// of shown entries and the rows are refilled from the history.
// Threads: GUI thread.
#pragma once

#include "store/NVBZDownloadHistory.h"

#include <QString>
#include <QWidget>

#include <vector>

class NVBZDownloadClearButton;
class NVBZDownloadHeadlineLabel;
class NVBZDownloadItem;
class NVBZDownloadScrollArea;
class QVBoxLayout;

class NVBZDownloadList : public QWidget {
    Q_OBJECT
public:
    // What the user asks of a row's download.
    enum Trigger : int {
        Abort = 0,
        Remove = 1,  // no row emits it
        Info = 2,
    };
    Q_ENUM(Trigger)

    explicit NVBZDownloadList(QWidget* parent = nullptr);

    // Rows for the entries that are not hidden, the history's last entry on top.
    void updateList(const std::vector<NVBZDownloadHistory::Entry>& entries);
    // Refills the row showing the entry's id; nothing without one.
    void updateItem(const NVBZDownloadHistory::Entry& entry);
    // The first row of the column whose id is the given one, or null.
    NVBZDownloadItem* findItem(const QString& id) const;
    void setClearButtonVisible(bool visible);

    void addItem(const NVBZDownloadHistory::Entry& entry);
    void resizeList(int count);
    // The scroll area as high as the first four rows (0 without rows), then the list's size.
    void adjustToContents();
    void rebuildItems(const std::vector<NVBZDownloadHistory::Entry>& entries);
    // Deletes the last row, when there is one.
    void removeItem();

    // The number of rows in the column.
    int itemCount() const;
    NVBZDownloadItem* itemAt(int index) const;

signals:
    void cleanList();
    void triggered(QString id, NVBZDownloadList::Trigger trigger);
    void resized();

protected:
    void showEvent(QShowEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void placeClearButton();

    NVBZDownloadHeadlineLabel* headlineLabel = nullptr;
    NVBZDownloadClearButton* clearButton = nullptr;
    NVBZDownloadScrollArea* scrollArea = nullptr;
    QWidget* content = nullptr;
    QVBoxLayout* contentLayout = nullptr;
};
