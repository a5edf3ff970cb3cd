// The list of one channel's effects in the effects popover: rows reorder by drag, a context
// menu renames, copies and pastes effects (the clipboard type "com.tessaro.filterconfig", the
// effect-preset JSON text), and an empty list paints a hint.
// Threads: GUI thread.
#pragma once

#include <QListWidget>

#include <string>

class NVTSEffectRowView;

class NVTSEffectListView : public QListWidget {
    Q_OBJECT
public:
    static const QString kFilterConfigMimeType;

    explicit NVTSEffectListView(QWidget* parent = nullptr);

    std::string getFilterConfigJSONForSelectedIndexes();
    NVTSEffectRowView* rowViewForRow(int row);
    NVTSEffectRowView* GetRowViewForFilterConfigID(const std::string& filterConfigID);
    void UpdateRowViewForFilterConfigID(const std::string& filterConfigID);
    void deselect();

    bool isFirstPhysicalInput = false;
    std::string channelIdentifier;

    // The context menu's actions, built as the menu shows them (for tests).
    QList<QAction*> makeContextMenuActions(QMenu* menu);
    // "Paste Effect" alone, into this list's channel (also the empty page's menu).
    QAction* addPasteAction(QMenu* menu);

Q_SIGNALS:
    void effectsConfigChanged();
    void effectsReordered(int from, int to);
    void renameEffectButtonClicked(QString inFilterConfigID);

public Q_SLOTS:
    void renameEffectTriggered(bool checked = false);
    void copyEffectTriggered(bool checked = false);
    void pasteEffectTriggered(bool checked = false);

protected:
    void paintEvent(QPaintEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    void startDrag(Qt::DropActions supportedActions) override;
};
