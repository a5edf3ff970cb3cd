/*
 * Draws the picker's rows by hand and keeps three things in step: the Qt selection, the checks
 * held in the model, and an information popover that follows the cursor. A click changes the
 * selection; processSelectionChanged copies the change into the model, then signals it. Painting
 * has a side effect: the delegate hands the view the rectangle of each information icon it draws,
 * and the hover code tests the cursor against these. Scrolling makes them stale, so it empties the
 * list and later paints refill it. The model must be set before the selection signal is connected,
 * because setModel brings a new selection model.
 */
#include "app/popovers/NVTSDeviceListView.h"

#include "app/popovers/NVTSDeviceListModel.h"
#include "app/widgets/NVTSPopoverTooltip.h"
#include "config-manager/NVTSEngineConfigurationManager.h"
#include "mixer-config/model/NVTSInputConfigurationGroup.h"
#include "portable-core/log/DebugPrint.h"
#include "qt-core/Components/NVQTRetinaSupport.h"
#include "qt-core/Components/NVQTSafeConnect.h"
#include "style/StyleCore.h"
#include "style/svg/SvgImageUtils.h"
#include "style/widgets/ScrollBar.h"

#include <QApplication>
#include <QCoreApplication>
#include <QCursor>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPixmapCache>
#include <QScrollBar>
#include <QWindow>

#include <cmath>

namespace {

// The value is looked up at each call rather than stored, so a row gets whatever colour the style
// holds at that moment.
QColor styleColour(const char* name)
{
    return NQUStyleCore::instance()->variableColor(QString::fromLatin1(name));
}

}  // namespace

// ---- delegate

NVTSDeviceListViewItemDelegate::NVTSDeviceListViewItemDelegate(QObject* parent) : QStyledItemDelegate(parent) {}

// Works because the view passes itself as the delegate's parent. With another kind of parent the
// result is null; paint then takes the wide inset and records no icon rectangle.
NVTSDeviceListView* NVTSDeviceListViewItemDelegate::getListView() const
{
    return qobject_cast<NVTSDeviceListView*>(parent());
}

// The first row is 3 pixels taller than the base size, and paint moves that row's content down by
// the same 3. Change both together, or the first row's content loses height.
QSize NVTSDeviceListViewItemDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    QSize size = QStyledItemDelegate::sizeHint(option, index);
    if (index.row() == 0)
        size.setHeight(size.height() + 3);
    return size;
}

void NVTSDeviceListViewItemDelegate::initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const
{
    QStyledItemDelegate::initStyleOption(option, index);
    // Keeps the style from drawing a focus frame. paint does not pass through here, so it clears
    // the same flag on its own copy.
    option->state &= ~QStyle::State_HasFocus;
}

// The rectangle r shrinks from step to step, so their order matters: the highlight is filled
// before the inset is taken off and spans the full row width, while icon and text are placed after
// it.
void NVTSDeviceListViewItemDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                                           const QModelIndex& index) const
{
    const bool separator = index.data(NVTSDeviceListModel::SeparatorRole).toBool();
    const QString text = index.data(Qt::DisplayRole).toString();
    const bool available = index.data(NVTSDeviceListModel::AvailableRole).toBool();
    const QIcon icon = index.data(Qt::DecorationRole).value<QIcon>();
    const int additionalInfo = index.data(NVTSDeviceListModel::AdditionalInfoRole).toInt();
    const bool checked = index.data(NVTSDeviceListModel::CheckedRole).toInt() == Qt::Checked;
    const Qt::ItemFlags itemFlags = index.flags();
    QStyleOptionViewItem copy(option);
    const NVTSDeviceListView* view = getListView();
    // 34 pixels leave a column for the check mark, 5 are a plain margin. A missing view counts as
    // showing the column.
    const int inset = (!view || view->showSelectionIcon()) ? 34 : 5;
    QRect r = option.rect;

    // The separator uses up the top 15 pixels of its own row. For a row starting at y = 100 the
    // line is drawn at 107 and the content starts at 115.
    if (separator) {
        painter->fillRect(QRect(QPoint(r.left() + 6, r.top() + 7), QPoint(r.right() - 6, r.top() + 7)),
                          QColor(75, 75, 75));
        r.setTop(r.top() + 15);
        copy.rect.setTop(copy.rect.top() + 15);
    }
    if (mSelectionIconMode == NVTSDeviceListViewSelectionIconMode::Highlight &&
        (checked || (option.state & (QStyle::State_Selected | QStyle::State_Sunken)))) {
        QRect highlight = r;
        if (index.row() == 0)
            highlight.setTop(highlight.top() + 3);
        painter->fillRect(highlight, option.palette.brush(QPalette::Current, QPalette::Highlight));
    }
    r.setLeft(r.left() + inset);
    // Taken before the first-row shift below, so the style's rectangle still includes those 3
    // pixels.
    copy.rect = r;
    if (index.row() == 0)
        r.setTop(r.top() + 3);
    // QRect's bottom is inclusive, hence the + 1: top 3 and bottom 26 give h = 24, and an icon 20
    // pixels square.
    const int h = r.bottom() - r.top() + 1;

    const QSize iconSize(h - 4, h - 4);
    QPixmap pixmap = icon.pixmap(iconSize, QIcon::Normal, QIcon::Off);
    // Unavailable devices get their icon at half opacity. The pixel ratio is copied before
    // drawing; without it a 40-pixel image of ratio 2 would cover just a quarter of the new
    // pixmap.
    if (!available && !pixmap.isNull()) {
        QPixmap faded(pixmap.size());
        faded.setDevicePixelRatio(pixmap.devicePixelRatio());
        faded.fill(Qt::transparent);
        QPainter fadePainter(&faded);
        fadePainter.setRenderHints(painter->renderHints());
        fadePainter.setOpacity(0.5);
        fadePainter.drawPixmap(0, 0, pixmap);
        fadePainter.end();
        pixmap = faded;
    }
    if (!pixmap.isNull())
        painter->drawPixmap(QRect(QPoint(r.left(), r.top() + 2), iconSize), pixmap);

    // The highlight is already painted. With State_Selected left in, the style's pass at the end
    // could paint its own selection over the row.
    copy.state &= ~(QStyle::State_HasFocus | QStyle::State_Selected);

    const QPen previousPen = painter->pen();
    // Not selectable outranks unavailable when both hold. The old pen is put back afterwards
    // because the painter goes on to other rows.
    if (!(itemFlags & Qt::ItemIsSelectable))
        painter->setPen(styleColour("OS_COLOR_GENERAL_TEXT_DISABLED"));
    else if (!available)
        painter->setPen(styleColour("DEVICE_LIST_UNAVAILABLE_ITEM_TEXT_COLOR"));
    // The text runs from just after the icon to the right edge: with r.left() 34, r.right() 199
    // and h 24 it starts at x = 62 and is 138 wide.
    painter->drawText(QRect(r.left() + h + 4, r.top(), r.right() - r.left() - h - 3, h), Qt::AlignVCenter, text);
    painter->setPen(previousPen);

    // CheckBox mode draws a box in both states, Highlight mode a mark on checked rows alone. The
    // column is measured from option.rect, since r has already moved past it.
    if (mSelectionIconMode == NVTSDeviceListViewSelectionIconMode::CheckBox || checked)
        paintCheckbox(painter, QRect(QPoint(option.rect.left(), r.top()), QPoint(option.rect.left() + inset - 1, r.bottom())),
                      checked);

    if (additionalInfo != 0) {
        const QIcon infoIcon = index.data(NVTSDeviceListModel::AdditionalInfoIconRole).value<QIcon>();
        dbgCheckAssertion(!infoIcon.isNull(), "paint", __FILE__, __LINE__);
        const QRect infoRect(QPoint(r.right() - h - 3, r.top() + 2), QPoint(r.right() - 7, r.bottom() - 2));
        painter->drawPixmap(infoRect, infoIcon.pixmap(infoRect.size(), QIcon::Normal, QIcon::Off));
        // The hover check can find an icon only after its row has been painted and has left its
        // rectangle here.
        if (NVTSDeviceListView* listView = getListView())
            listView->addAdditionalInfoIconRect(infoRect);
    }

    const QWidget* widget = option.widget;
    QStyle* style = widget ? widget->style() : QApplication::style();
    // copy never went through initStyleOption, so it holds no text or icon of the row and the
    // style does not draw them a second time.
    style->drawControl(QStyle::CE_ItemViewItem, &copy, painter, widget);
}

QString NVTSDeviceListViewItemDelegate::checkboxCacheKey(bool checked) const
{
    // Highlight mode has one image whatever the state. The pixel ratio is part of the key, so a
    // screen of another density gets a freshly rendered pixmap: a checked box at ratio 1.5 is
    // stored under "device_list_view_item_checked_1.5".
    const QString base = mSelectionIconMode == NVTSDeviceListViewSelectionIconMode::Highlight
                             ? QStringLiteral("check_white_%1")
                         : checked ? QStringLiteral("device_list_view_item_checked_%1")
                                   : QStringLiteral("device_list_view_item_unchecked_%1");
    return base.arg(mDevicePixelRatio);
}

void NVTSDeviceListViewItemDelegate::paintCheckbox(QPainter* painter, const QRect& rect, bool checked) const
{
    const bool highlight = mSelectionIconMode == NVTSDeviceListViewSelectionIconMode::Highlight;
    const QString key = checkboxCacheKey(checked);
    QPixmap pixmap;
    // The cache is shared by the whole application and may drop entries, so a miss can recur and
    // the image is then rendered again.
    if (!QPixmapCache::find(key, &pixmap)) {
        const std::string image = highlight ? "check_white"
                                  : checked ? "device_list_view_item_checked"
                                            : "device_list_view_item_unchecked";
        const QString path = QString::fromStdString(NVQTRetinaSupport::GetNormalImageStr(image, ":/images", "svg"));
        // The side is in device pixels and is divided back below for layout: 16 at ratio 1.5 is
        // rendered at 24 and laid out at 16; 21 gives 31.5, is rendered at 32 and laid out at 21.
        const int side = int(std::lround((highlight ? 21 : 16) * mDevicePixelRatio));
        pixmap = QPixmap::fromImage(NQUSvgImageUtils::renderFile(path, QSize(side, side), QColor(), QColor(), 72));
        QPixmapCache::insert(key, pixmap);
    }
    const int width = int(std::lround(pixmap.width() / mDevicePixelRatio));
    const int height = int(std::lround(pixmap.height() / mDevicePixelRatio));
    // Centres the image: a 16-pixel box in the 34-pixel column starts 9 pixels in.
    const QPoint at = rect.topLeft() + QPoint((rect.width() - width) / 2, (rect.height() - height) / 2);
    painter->drawImage(QRect(at, QSize(width, height)), pixmap.toImage());
}

// ---- view

NVTSDeviceListView::NVTSDeviceListView(QWidget* parent) : QListView(parent)
{
    auto* bar = new NQUScrollBar(Qt::Vertical, this, NQUStyle::OSShowScrollBars(3));
    bar->setObjectName(QStringLiteral("NVTSDeviceListView_VerticalScrollBar"));
    setVerticalScrollBar(bar);
    setupAdditionalInfoIconPopover();
    // Must follow setVerticalScrollBar, which deletes the bar it replaces; a connection made to
    // the old bar would be lost with it.
    setupScrollBars();
    mDelegate = new NVTSDeviceListViewItemDelegate(this);
    setItemDelegate(mDelegate);
    mDelegate->setDevicePixelRatio(devicePixelRatioF());
    setSelectionBehavior(QAbstractItemView::SelectRows);
    // Without tracking, move events arrive only while a button is held, and plain hovering would
    // go unnoticed.
    setMouseTracking(true);
}

void NVTSDeviceListView::setupAdditionalInfoIconPopover()
{
    mAdditionalInfoPopover = new NVTSPopoverTooltip();
    // Passing the flags again keeps the popover a window of its own; setParent with the parent
    // alone would reset them and embed it in the list. The view now owns it.
    mAdditionalInfoPopover->setParent(this, mAdditionalInfoPopover->windowFlags());
    mAdditionalInfoLabel = new QLabel(mAdditionalInfoPopover);
    mAdditionalInfoLabel->setWordWrap(true);
    mAdditionalInfoLabel->setOpenExternalLinks(true);
    mAdditionalInfoPopover->setContentsWidget(mAdditionalInfoLabel);
    mAdditionalInfoPopover->setAnchorPlacements({NQUPopup::Above});
    mAdditionalInfoPopover->setMouseTracking(true);
}

void NVTSDeviceListView::setupScrollBars()
{
    // Icon rectangles are valid for one scroll offset. The direct call empties them inside the
    // value change, ahead of the repaint that records the new ones.
    for (QScrollBar* bar : {verticalScrollBar(), horizontalScrollBar()})
        if (bar)
            NVQTSafeConnect::SafeConnect(bar, &QScrollBar::valueChanged, bar,
                                         [this](int) { mAdditionalInfoIconRects.clear(); }, Qt::DirectConnection);
}

void NVTSDeviceListView::setSelectionIconMode(NVTSDeviceListViewSelectionIconMode mode)
{
    mDelegate->setSelectionIconMode(mode);
}

void NVTSDeviceListView::connectSelectionChangedSignal()
{
    // Disconnecting first leaves one connection however often this is called; two would report
    // each change twice.
    disconnect(mSelectionChangedConnection);
    if (selectionModel())
        mSelectionChangedConnection = NVQTSafeConnect::SafeConnect(
            selectionModel(), &QItemSelectionModel::selectionChanged, this, &NVTSDeviceListView::processSelectionChanged);
}

void NVTSDeviceListView::disconnectSelectionChangedSignal()
{
    disconnect(mSelectionChangedConnection);
}

// The signal goes off before the clearing, because processSelectionChanged would take that for
// unchecking and wipe the very checks that are read next. With a list model present the signal is
// connected on return, even if it was off on entry.
void NVTSDeviceListView::rebuildSelectionModel()
{
    auto* listModel = qobject_cast<NVTSDeviceListModel*>(model());
    if (!listModel)
        return;
    disconnect(mSelectionChangedConnection);
    selectionModel()->clearSelection();
    for (int row : listModel->checkedIndices())
        selectionModel()->select(listModel->index(row, 0), QItemSelectionModel::Select);
    connectSelectionChangedSignal();
}

QString NVTSDeviceListView::GetFirstSelectedIdentifier() const
{
    auto* listModel = qobject_cast<NVTSDeviceListModel*>(model());
    if (!listModel || !selectionModel())
        return {};
    // The order is the selection model's own, so with several rows selected the first need not be
    // the topmost.
    const QModelIndexList selected = selectionModel()->selectedIndexes();
    if (selected.isEmpty())
        return {};
    return QString::fromStdString(listModel->identifierAtIndex(selected.first().row()));
}

void NVTSDeviceListView::ScrollToFirstCheckedItem()
{
    auto* listModel = qobject_cast<NVTSDeviceListModel*>(model());
    if (!listModel)
        return;
    const int row = listModel->firstCheckedIndex();
    if (row >= 0)
        scrollTo(listModel->index(row, 0), QAbstractItemView::PositionAtCenter);
}

void NVTSDeviceListView::addAdditionalInfoIconRect(const QRect& rect)
{
    // Rows are repainted often with the same rectangles; without this test the vector would grow
    // at each repaint.
    if (std::find(mAdditionalInfoIconRects.begin(), mAdditionalInfoIconRects.end(), rect) ==
        mAdditionalInfoIconRects.end())
        mAdditionalInfoIconRects.push_back(rect);
}

// Brings the model's checks in line with a selection change, then reports it, newly selected rows
// first. In single selection with row 1 checked, a click on row 3 checks 3, unchecks 1, and emits
// (3, true) followed by (1, false).
void NVTSDeviceListView::processSelectionChanged(const QItemSelection& selected, const QItemSelection& deselected)
{
    auto* listModel = qobject_cast<NVTSDeviceListModel*>(model());
    if (!listModel)
        return;
    // mAdditionalInfoPopoverShown stays true, so the popover does not reopen under a resting
    // cursor until it leaves that icon.
    if (mAdditionalInfoPopover->isVisible())
        mAdditionalInfoPopover->close();
    const QModelIndexList selectedIndexes = selected.indexes();
    if (selectionMode() == QAbstractItemView::SingleSelection && !selectedIndexes.isEmpty())
        listModel->uncheckAllButOne(selectedIndexes.first().row());
    struct Report {
        int row;
        QString identifier;
        QString name;
        bool checked;
    };
    // Changes are gathered first and emitted after the loops: a listener may sort or remove rows,
    // after which the remaining indexes would no longer name the rows that changed.
    std::vector<Report> reports;
    for (const QModelIndex& index : selectedIndexes) {
        listModel->addCheckedIndex(index.row());
        reports.push_back({index.row(), QString::fromStdString(listModel->identifierAtIndex(index.row())),
                           listModel->displayStringAtIndex(index.row()), true});
    }
    for (const QModelIndex& index : deselected.indexes()) {
        listModel->removeCheckedIndex(index.row());
        reports.push_back({index.row(), QString::fromStdString(listModel->identifierAtIndex(index.row())),
                           listModel->displayStringAtIndex(index.row()), false});
    }
    for (const auto& report : reports)
        Q_EMIT selectionAtIndexChanged(report.row, report.identifier, report.name, report.checked);
}

void NVTSDeviceListView::devicePixelRatioUpdated()
{
    mDelegate->setDevicePixelRatio(devicePixelRatioF());
}

// With the popover open the cursor may be over it rather than the list, so its mouse events
// trigger the same check. The filter is installed only while the popover is shown, and the event
// is still passed on.
bool NVTSDeviceListView::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == mAdditionalInfoPopover &&
        (event->type() == QEvent::MouseMove || event->type() == QEvent::Enter || event->type() == QEvent::Leave))
        processMouseMoved();
    return QListView::eventFilter(watched, event);
}

void NVTSDeviceListView::mousePressEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton)
        mLeftButtonPressed = true;
    QAbstractItemView::mousePressEvent(event);
}

void NVTSDeviceListView::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton)
        mLeftButtonPressed = false;
    QListView::mouseReleaseEvent(event);
}

void NVTSDeviceListView::mouseMoveEvent(QMouseEvent* event)
{
    processMouseMoved();
    // With the left button held the base class does not see the move, so dragging over rows does
    // not extend the selection.
    if (!mLeftButtonPressed)
        QListView::mouseMoveEvent(event);
}

void NVTSDeviceListView::enterEvent(QEnterEvent*)
{
    processMouseMoved();
}

void NVTSDeviceListView::leaveEvent(QEvent*)
{
    // The cursor may still be over an icon when the popover opens beneath it, so the position is
    // checked again instead of closing the popover outright.
    processMouseMoved();
}

void NVTSDeviceListView::showEvent(QShowEvent* event)
{
    QListView::showEvent(event);
    // The native window may change between shows, so it is looked up here and released in
    // hideEvent. A move to another screen updates the ratio used for the check marks.
    if (QWindow* handle = window()->windowHandle())
        NVQTSafeConnect::SafeConnect(handle, &QWindow::screenChanged, this, &NVTSDeviceListView::devicePixelRatioUpdated);
    ScrollToFirstCheckedItem();
    setFocus(Qt::OtherFocusReason);
}

void NVTSDeviceListView::hideEvent(QHideEvent* event)
{
    if (QWindow* handle = window()->windowHandle())
        disconnect(handle, nullptr, this, nullptr);
    QListView::hideEvent(event);
}

void NVTSDeviceListView::processMouseMoved()
{
    processMouseMovedAt(QCursor::pos());
}

// Compares the icon now under the cursor with the one the popover was opened for. No icon closes
// it, the same icon changes nothing, and a new icon closes it, refills the label and opens it
// there.
void NVTSDeviceListView::processMouseMovedAt(const QPoint& globalPos)
{
    const QPoint pos = mapFromGlobal(globalPos);
    const QModelIndex hovered = indexAt(pos);
    const bool wasShown = mAdditionalInfoPopoverShown;
    mAdditionalInfoPopoverShown = false;
    QRect hit;
    for (const QRect& rect : mAdditionalInfoIconRects) {
        // The test area lies 2 pixels right of and 5 below the painted rectangle: an icon recorded
        // at (172, 2) is tested at (174, 7).
        const QRect candidate = rect.translated(2, 5);
        if (candidate.contains(pos)) {
            hit = candidate;
            mAdditionalInfoPopoverShown = true;
            break;
        }
    }
    if (!mAdditionalInfoPopoverShown) {
        if (wasShown) {
            mAdditionalInfoPopover->removeEventFilter(this);
            mAdditionalInfoPopover->close();
        }
        return;
    }
    // Without this the popover would close and reopen at each small move over the same icon.
    if (wasShown && hit == mCurrentAdditionalInfoIconRect)
        return;
    // The filter comes off before closing, since events sent to the closing popover could
    // otherwise run this method again from within itself.
    mAdditionalInfoPopover->removeEventFilter(this);
    mAdditionalInfoPopover->close();
    mAdditionalInfoPopover->installEventFilter(this);

    const int info = hovered.data(NVTSDeviceListModel::AdditionalInfoRole).toInt();
    dbgCheckAssertion(info != 0, "processMouseMoved", __FILE__, __LINE__);
    if (info == 1) {
        // Plain text shows a group name literally, even if it contains markup. The label is shared
        // by both kinds of information, so each branch sets format, width, alignment and margins
        // anew.
        mAdditionalInfoLabel->setTextFormat(Qt::PlainText);
        mAdditionalInfoLabel->setMinimumWidth(0);
        mAdditionalInfoLabel->setAlignment(Qt::AlignCenter);
        mAdditionalInfoPopover->setContentsWidgetMargins(QMargins());
        QString name;
        // The name stays empty if the manager or the group no longer exists.
        if (auto manager = mConfigManager.lock())
            if (auto group = manager->GetInputGroupWithID(
                                         hovered.data(NVTSDeviceListModel::GroupIdRole).toString().toStdString())
                                 .lock())
                name = QString::fromStdString(group->GetDisplayName());
        dbgCheckAssertion(!name.isEmpty(), "processMouseMoved", __FILE__, __LINE__);
        mAdditionalInfoLabel->setText(
            QCoreApplication::translate("", "Selecting this option will overwrite its current usage in %1").arg(name));
    } else if (info == 2) {
        mAdditionalInfoLabel->setTextFormat(Qt::RichText);
        mAdditionalInfoLabel->setMinimumWidth(300);
        mAdditionalInfoLabel->setAlignment(Qt::AlignLeft);
        mAdditionalInfoPopover->setContentsWidgetMargins(QMargins(6, 6, 6, 6));
        // The application's name is outside text: escaped before it enters the rich text.
        const QString name = hovered.data(Qt::DisplayRole).toString().toHtmlEscaped();
        const QString title = QCoreApplication::translate("", "Configure audio in %1").arg(name);
        const QString body = QCoreApplication::translate(
                                 "", "Audio routing for %1 must be set within the app itself. Select your preferred "
                                     "channel in the app settings.")
                                 .arg(name);
        // The two-argument arg() fills both places in one pass, so a "%2" inside an application's
        // name is not expanded.
        mAdditionalInfoLabel->setText(QStringLiteral("<p><b>%1</b></p><p>%2</p>").arg(title, body));
    }
    // Takes back the 5-pixel shift but keeps the 2: the icon tested at (174, 7) anchors the
    // popover at (174, 2), in global coordinates.
    const QRect anchor(mapToGlobal(QPoint(0, 0)) + hit.translated(0, -5).topLeft(), hit.size());
    mAdditionalInfoPopover->present(anchor);
    // The focus returns to the list, so keyboard navigation goes on working while the popover is
    // open.
    mAdditionalInfoPopover->clearFocus();
    setFocus(Qt::OtherFocusReason);
    mCurrentAdditionalInfoIconRect = hit;
}
