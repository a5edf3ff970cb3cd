// The device picker's list: turns clicks into check changes of its NVTSDeviceListModel and
// reports each with selectionAtIndexChanged; shows an information popover while the cursor
// rests on a row's information icon. The item delegate paints the rows.
// Threads: GUI thread only.
#pragma once

#include <QListView>
#include <QStyledItemDelegate>

#include <memory>
#include <vector>

class NVTSEngineConfigurationManager;
class NVTSPopoverTooltip;
class QLabel;

// The controller casts a configured number to this type, so the values must stay as they are.
enum class NVTSDeviceListViewSelectionIconMode { CheckBox = 0, Highlight = 1 };

// Must be created with the list view as parent, since it finds the view that way. Changing its
// settings does not repaint anything by itself.
class NVTSDeviceListViewItemDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    explicit NVTSDeviceListViewItemDelegate(QObject* parent);

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;

    void setSelectionIconMode(NVTSDeviceListViewSelectionIconMode mode) { mSelectionIconMode = mode; }
    NVTSDeviceListViewSelectionIconMode selectionIconMode() const { return mSelectionIconMode; }
    void setDevicePixelRatio(double ratio) { mDevicePixelRatio = ratio; }
    double devicePixelRatio() const { return mDevicePixelRatio; }
    // Null if the parent is not an NVTSDeviceListView.
    class NVTSDeviceListView* getListView() const;
    // Centres the image in rect. In Highlight mode the picture is the same for both values of
    // checked.
    void paintCheckbox(QPainter* painter, const QRect& rect, bool checked) const;
    // The cache key of the check box or check mark pixmap.
    QString checkboxCacheKey(bool checked) const;

protected:
    void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override;

private:
    NVTSDeviceListViewSelectionIconMode mSelectionIconMode = NVTSDeviceListViewSelectionIconMode::CheckBox;
    // Set by the view at construction and on a screen change; it decides both the rendered size of
    // the check marks and their cache key.
    double mDevicePixelRatio = 1.0;
};

class NVTSDeviceListView : public QListView {
    Q_OBJECT
public:
    explicit NVTSDeviceListView(QWidget* parent = nullptr);

    // Held weakly and used just to look up a group's name for the popover.
    void setConfigManager(std::weak_ptr<NVTSEngineConfigurationManager> manager) { mConfigManager = std::move(manager); }
    void setSelectionIconMode(NVTSDeviceListViewSelectionIconMode mode);
    // Chooses the left inset of the rows, 34 pixels or 5.
    void setShowSelectionIcon(bool show) { mShowSelectionIcon = show; }
    bool showSelectionIcon() const { return mShowSelectionIcon; }
    void connectSelectionChangedSignal();
    void disconnectSelectionChangedSignal();
    // Selects exactly the model's checked rows without reporting them.
    void rebuildSelectionModel();
    QString GetFirstSelectedIdentifier() const;
    void ScrollToFirstCheckedItem();
    void addAdditionalInfoIconRect(const QRect& rect);
    // To be called when the rows are about to change, since the rectangles describe the old
    // layout; painting records new ones.
    void clearAdditionalInfoIconRects() { mAdditionalInfoIconRects.clear(); }
    const std::vector<QRect>& additionalInfoIconRects() const { return mAdditionalInfoIconRects; }
    NVTSDeviceListViewItemDelegate* itemDelegateForList() const { return mDelegate; }
    NVTSPopoverTooltip* additionalInfoPopover() const { return mAdditionalInfoPopover; }
    QLabel* additionalInfoLabel() const { return mAdditionalInfoLabel; }
    // The hover check, at a global cursor position (QCursor::pos() in the event handlers).
    void processMouseMovedAt(const QPoint& globalPos);

Q_SIGNALS:
    // The row is the one at the time of the change. If a listener reorders rows, later signals of
    // the same batch carry old row numbers, so look rows up by identifier.
    void selectionAtIndexChanged(int row, const QString& identifier, const QString& displayName, bool checked);

public Q_SLOTS:
    void processSelectionChanged(const QItemSelection& selected, const QItemSelection& deselected);
    void devicePixelRatioUpdated();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void setupAdditionalInfoIconPopover();
    void setupScrollBars();
    void processMouseMoved();

    // Kept so that this one connection can be cut without touching others on the selection model.
    QMetaObject::Connection mSelectionChangedConnection;
    // While true, mouse moves are kept from the base class.
    bool mLeftButtonPressed = false;
    bool mShowSelectionIcon = true;
    std::weak_ptr<NVTSEngineConfigurationManager> mConfigManager;
    NVTSPopoverTooltip* mAdditionalInfoPopover = nullptr;
    QLabel* mAdditionalInfoLabel = nullptr;
    // Filled by the delegate during painting, without duplicates, and emptied on scrolling.
    std::vector<QRect> mAdditionalInfoIconRects;
    bool mAdditionalInfoPopoverShown = false;
    // The shifted rectangle the popover was last opened for; meaningful only while
    // mAdditionalInfoPopoverShown is true.
    QRect mCurrentAdditionalInfoIconRect;
    NVTSDeviceListViewItemDelegate* mDelegate = nullptr;
};
