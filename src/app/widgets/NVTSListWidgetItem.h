// One entry of the reorderable row: its widget, whether it may be dragged, and the drag's data.
// Threads: GUI thread.
#pragma once

class QMimeData;
class QString;
class QWidget;

class NVTSListWidgetItem {
public:
    explicit NVTSListWidgetItem(bool dragEnabled);
    // Deletes the widget only when nothing else owns it (it has no parent).
    virtual ~NVTSListWidgetItem();
    NVTSListWidgetItem(const NVTSListWidgetItem&) = delete;
    NVTSListWidgetItem& operator=(const NVTSListWidgetItem&) = delete;

    // "application/x-list-item".
    virtual QString mimeType() const;
    // A new object carrying the format with empty data; the caller owns it.
    virtual QMimeData* mimeData() const;

    bool dragEnabled() const { return m_dragEnabled; }
    void setDragEnabled(bool enabled) { m_dragEnabled = enabled; }
    QWidget* widget() const { return m_widget; }
    void setWidget(QWidget* widget) { m_widget = widget; }

private:
    bool m_dragEnabled;
    QWidget* m_widget = nullptr;
};
