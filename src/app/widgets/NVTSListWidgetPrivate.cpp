/*
 * Keeps two parallel orders, the item list and the box layout, and runs a drag as a small state
 * machine over them. A press arms the row, a far enough move calls startDrag, and the drag events
 * arriving inside that call place the indicator and record the drop. An accepted drop continues in
 * the animation, whose end commits the move; other outcomes go straight back to idle. During a
 * drag the source gap holds the dragged entry's slot in the layout, so an entry index also works
 * as a layout position while the indicator and drop gap are out.
 */
#include "app/widgets/NVTSListWidgetPrivate.h"

#include "app/widgets/NVTSListWidgetIndicator.h"
#include "app/widgets/NVTSListWidgetItem.h"

#include <QApplication>
#include <QDrag>
#include <QDragEnterEvent>
#include <QHBoxLayout>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QPixmap>
#include <QPointer>
#include <QSpacerItem>
#include <QTimer>
#include <QVariantAnimation>

#include <cmath>
#include <stdexcept>

namespace {

// Event positions rounded to the nearest integer, halves away from zero.
QPoint Rounded(const QPointF& position)
{
    return QPoint(static_cast<int>(std::lround(position.x())), static_cast<int>(std::lround(position.y())));
}

int HorizontalCentre(const QRect& geometry)
{
    return (geometry.left() + geometry.right()) / 2;
}

bool LayoutHas(QLayout* layout, QLayoutItem* item)
{
    for (int i = 0; i < layout->count(); ++i)
        if (layout->itemAt(i) == item)
            return true;
    return false;
}

}  // namespace

NVTSListWidgetPrivate::NVTSListWidgetPrivate(QWidget* parent)
    : QWidget(parent),
      moveAnimation(new QVariantAnimation(this)),
      m_layout(new QHBoxLayout(this)),
      m_indicator(new NVTSListWidgetIndicator(this)),
      m_dropGap(new QSpacerItem(0, 0, QSizePolicy::Fixed, QSizePolicy::Fixed)),
      m_sourceGap(new QSpacerItem(0, 0, QSizePolicy::Fixed, QSizePolicy::Fixed))
{
    m_layout->setContentsMargins(0, 0, 0, 0);
    m_indicator->adjustSize();
    m_indicator->hide();
    setAcceptDrops(true);
    moveAnimation->setDuration(150);
    moveAnimation->setEasingCurve(QEasingCurve::OutSine);
    connect(moveAnimation, &QVariantAnimation::valueChanged, this, &NVTSListWidgetPrivate::onAnimationValueChanged);
    connect(moveAnimation, &QVariantAnimation::finished, this, &NVTSListWidgetPrivate::onAnimationFinished);
}

NVTSListWidgetPrivate::~NVTSListWidgetPrivate()
{
    // A layout deletes the items still in it when it is destroyed, so the gaps must leave it
    // before they are deleted here.
    takeGapsOut();
    delete m_dropGap;
    delete m_sourceGap;
    qDeleteAll(m_items);
}

void NVTSListWidgetPrivate::insertWidget(int index, QWidget* widget, bool dragEnabled)
{
    if (index < 0 || index > widgetCount())
        throw std::out_of_range("Invalid index");
    if (!widget)
        return;
    const int current = indexOf(widget);
    if (current != -1) {
        moveWidget(current, index);
        return;
    }
    // setParent hides a widget, so it has to be shown again.
    widget->setParent(this);
    widget->setVisible(true);
    m_layout->insertWidget(index, widget);
    auto* item = new NVTSListWidgetItem(dragEnabled);
    item->setWidget(widget);
    m_items.insert(index, item);
    emit itemsChanged();
}

void NVTSListWidgetPrivate::addWidget(QWidget* widget, bool dragEnabled)
{
    insertWidget(widgetCount(), widget, dragEnabled);
}

void NVTSListWidgetPrivate::moveWidget(int from, int to)
{
    if (from < 0 || to < 0 || from >= widgetCount() || to > widgetCount())
        throw std::out_of_range("Invalid index");
    if (from == to)
        return;
    // Taking the entry out shifts the later ones down: from 1 to 4 ends at 3, from 3 to 1 ends at
    // 1. With to equal to from + 1 the entry stays where it was, yet both signals are sent.
    const int final = from < to ? to - 1 : to;
    NVTSListWidgetItem* item = m_items.takeAt(from);
    m_layout->removeWidget(item->widget());
    m_layout->insertWidget(final, item->widget());
    m_items.insert(final, item);
    emit itemMoved(from, final);
    emit itemsChanged();
}

void NVTSListWidgetPrivate::removeWidget(QWidget* widget)
{
    const int index = indexOf(widget);
    if (index == -1)
        return;
    delete m_items.takeAt(index);  // the widget still has its parent, so the item leaves it alone
    m_layout->removeWidget(widget);
    widget->setParent(nullptr);
    emit itemsChanged();
}

int NVTSListWidgetPrivate::indexOf(QWidget* widget) const
{
    for (int i = 0; i < widgetCount(); ++i)
        if (m_items[i]->widget() == widget)
            return i;
    return -1;
}

bool NVTSListWidgetPrivate::contains(QWidget* widget) const
{
    return indexOf(widget) != -1;
}

int NVTSListWidgetPrivate::indexAt(const QPoint& point) const
{
    for (int i = 0; i < widgetCount(); ++i)
        if (m_items[i]->widget()->geometry().contains(point))
            return i;
    return -1;
}

QWidget* NVTSListWidgetPrivate::widgetAt(const QPoint& point) const
{
    return widgetAt(indexAt(point));
}

QWidget* NVTSListWidgetPrivate::widgetAt(int index) const
{
    return index >= 0 && index < widgetCount() ? m_items[index]->widget() : nullptr;
}

QList<QWidget*> NVTSListWidgetPrivate::widgets() const
{
    QList<QWidget*> result;
    for (auto* item : m_items)
        result.append(item->widget());
    return result;
}

int NVTSListWidgetPrivate::spacing() const
{
    return m_layout->spacing();
}

QMargins NVTSListWidgetPrivate::contentsMargins() const
{
    return m_layout->contentsMargins();
}

void NVTSListWidgetPrivate::setIndicator(QWidget* indicator)
{
    if (!indicator || indicator == m_indicator)
        return;
    // Runs while m_indicator is still the old bar, and gives the source gap its full width back if
    // the bar was showing.
    removeIndicator();
    delete m_indicator;
    m_indicator = indicator;
    m_indicator->setParent(this);
    m_indicator->hide();
}

// The first entry whose centre lies right of the point. For entries at 0..99 and 100..199 the
// centres are 49 and 149, so x = 48 gives 0, x = 49 gives 1 and x = 149 gives 2, the count.
int NVTSListWidgetPrivate::insertionIndex(const QPoint& point) const
{
    for (int i = 0; i < widgetCount(); ++i)
        if (point.x() < HorizontalCentre(m_items[i]->widget()->geometry()))
            return i;
    return widgetCount();
}

// The positions just before and just after the dragged entry would both leave it in place. With
// four entries and entry 1 dragged, 0 and 3 are accepted, while 1, 2 and 4 are refused.
bool NVTSListWidgetPrivate::canDrop(int index) const
{
    return index != -1 && index != m_dragIndex && index != m_dragIndex + 1 && index < widgetCount();
}

void NVTSListWidgetPrivate::setState(State state)
{
    if (state == DropAnimation) {
        removeIndicator();
    } else if (state == Idle) {
        m_point = QPoint();
        // Cleared before removeIndicator, which resizes the source gap only while an entry counts
        // as dragged. DropAnimation keeps both indices, because the animation and its end still
        // need them.
        m_dragIndex = -1;
        m_dropIndex = -1;
        takeGapsOut();
        removeIndicator();
    }
    m_state = state;
}

int NVTSListWidgetPrivate::sourceGapWidth() const
{
    return LayoutHas(m_layout, m_sourceGap) ? m_sourceGap->sizeHint().width() : 0;
}

int NVTSListWidgetPrivate::dropGapWidth() const
{
    return LayoutHas(m_layout, m_dropGap) ? m_dropGap->sizeHint().width() : 0;
}

QPixmap NVTSListWidgetPrivate::snapshot(QWidget* widget)
{
    const double ratio = widget->devicePixelRatio();  // the scaled metric over 65536
    // The pixmap is in device pixels: a 101 x 40 widget at ratio 1.5 gives 152 x 60.
    QPixmap pixmap(static_cast<int>(std::lround(widget->width() * ratio)),
                   static_cast<int>(std::lround(widget->height() * ratio)));
    pixmap.setDevicePixelRatio(ratio);
    pixmap.fill(Qt::transparent);
    widget->render(&pixmap, QPoint(0, 0), QRegion(widget->rect()),
                   QWidget::RenderFlags(QWidget::DrawChildren | QWidget::IgnoreMask));
    return pixmap;
}

void NVTSListWidgetPrivate::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton || !dragEnabled || m_state != Idle)
        return;
    const QPoint position = Rounded(event->position());
    const int index = indexAt(position);
    if (index == -1 || !m_items[index]->dragEnabled())
        return;
    m_dragIndex = index;
    m_point = position;
    m_state = DragArmed;
}

void NVTSListWidgetPrivate::mouseMoveEvent(QMouseEvent* event)
{
    if (m_state == DragArmed && !(event->buttons() & Qt::LeftButton)) {
        // The release went elsewhere: never drag without the button held.
        setState(Idle);
    } else if (m_state == DragArmed) {
        const QPoint position = Rounded(event->position());
        // The distance must be exceeded, not just reached: with a limit of 10, a move by (6, 4)
        // stays armed and one by (6, 5) starts the drag.
        if ((position - m_point).manhattanLength() > QApplication::startDragDistance()) {
            // startDrag returns only after the drag session has ended, so the two signals enclose
            // all of it.
            emit autoScroll(true);
            startDrag(position);
            emit autoScroll(false);
        }
    }
    QWidget::mouseMoveEvent(event);
}

void NVTSListWidgetPrivate::mouseReleaseEvent(QMouseEvent* event)
{
    if (m_state == DragArmed)
        setState(Idle);
    QWidget::mouseReleaseEvent(event);
}

int NVTSListWidgetPrivate::draggedWidth() const
{
    QWidget* dragged = widgetAt(m_dragIndex);
    return dragged ? dragged->width() : 0;
}

void NVTSListWidgetPrivate::setGapWidth(QSpacerItem* gap, int width)
{
    gap->changeSize(width, 0, QSizePolicy::Minimum, QSizePolicy::Minimum);
    gap->invalidate();
}

void NVTSListWidgetPrivate::takeGapsOut()
{
    // removeItem does nothing for an item that is not in the layout and never deletes one, so this
    // can run in any state.
    m_layout->removeItem(m_dropGap);
    m_layout->removeItem(m_sourceGap);
}

void NVTSListWidgetPrivate::resetDrag()
{
    setState(Idle);
}

void NVTSListWidgetPrivate::reenableUpdatesSoon()
{
    // With this as context, the call is dropped if the row is destroyed first.
    QTimer::singleShot(10, this, [this] { setUpdatesEnabled(true); });
}

void NVTSListWidgetPrivate::startDrag(const QPoint& position)
{
    if (m_dragIndex == -1)
        return;
    QWidget* dragged = widgetAt(m_dragIndex);
    const int width = dragged->width();
    const QPixmap image = snapshot(dragged);  // while it is still shown
    dragged->hide();
    m_layout->removeWidget(dragged);
    // A box layout puts no spacing around a spacer, so the gap carries the entry's spacing itself:
    // an 80 wide entry with spacing 6 leaves a gap of 86, and the other entries stay where they
    // are.
    setGapWidth(m_sourceGap, width + spacing());
    m_layout->insertItem(m_dragIndex, m_sourceGap);

    // From here on m_point is the grab position inside the entry, no longer the press position in
    // the row.
    m_point = position - dragged->pos();
    QPointer<QDrag> drag = new QDrag(this);
    drag->setMimeData(m_items[m_dragIndex]->mimeData());
    drag->setPixmap(image);
    drag->setHotSpot(m_point);
    m_dropAccepted = false;
    const Qt::DropAction result = m_dragSession ? m_dragSession(drag) : drag->exec(Qt::MoveAction);
    // A move result may also come from another drop target; only dropEvent of this row sets the
    // flag, and it runs during the session above.
    const bool droppedHere = result == Qt::MoveAction && m_dropAccepted;
    m_dropAccepted = false;
    if (drag)
        drag->deleteLater();

    if (droppedHere && canDrop(m_dropIndex)) {
        // The entry stays hidden and the source gap stays in the layout until onAnimationFinished
        // puts the entry back.
        startDropAnimation();
        return;
    }
    dragged->setVisible(true);
    m_layout->removeItem(m_sourceGap);
    m_layout->insertWidget(m_dragIndex, dragged);
    setState(Idle);
}

void NVTSListWidgetPrivate::insertIndicator(int index)
{
    const bool wasIn = m_layout->indexOf(m_indicator) != -1;
    m_layout->insertWidget(index, m_indicator);
    m_indicator->show();
    // The bar is a widget and brings its own spacing, so the source gap gives up the bar's width
    // and one spacing. For an 80 wide entry, spacing 6 and a 5 wide bar, 75 + 5 + 6 is again 86.
    if (m_dragIndex != -1 && !wasIn)
        setGapWidth(m_sourceGap, draggedWidth() - m_indicator->width());
}

void NVTSListWidgetPrivate::removeIndicator()
{
    const bool wasIn = m_layout->indexOf(m_indicator) != -1;
    m_indicator->hide();
    m_layout->removeWidget(m_indicator);
    if (m_dragIndex != -1 && wasIn)
        setGapWidth(m_sourceGap, draggedWidth() + spacing());
}

void NVTSListWidgetPrivate::dragEnterEvent(QDragEnterEvent* event)
{
    if (!event->mimeData()->hasFormat(QStringLiteral("application/x-list-item"))) {
        event->ignore();
        return;
    }
    // Rows share one format, so a drag begun elsewhere is recognised by this row having no dragged
    // entry.
    if (m_dragIndex == -1)
        return;
    event->setDropAction(Qt::MoveAction);
    event->accept();
}

void NVTSListWidgetPrivate::dragMoveEvent(QDragMoveEvent* event)
{
    const QPoint position = Rounded(event->position());
    const int index = insertionIndex(position);
    if (index != m_dropIndex) {
        // Layout and painting pause while the bar changes place, so no half-changed row is shown.
        // The layout must be enabled again before activate, which does nothing on a disabled one.
        m_layout->setEnabled(false);
        setUpdatesEnabled(false);
        m_dropIndex = index;
        removeIndicator();
        if (canDrop(index))
            insertIndicator(index);
        m_layout->invalidate();
        m_layout->setEnabled(true);
        m_layout->activate();
        reenableUpdatesSoon();
    }
    if (m_dragIndex != -1) {
        event->setDropAction(Qt::MoveAction);
        event->accept();
    }
    emit dragMouseMove(position);
}

void NVTSListWidgetPrivate::dragLeaveEvent(QDragLeaveEvent* event)
{
    // A leave reported while the cursor is still over the row keeps the indicator and drop index.
    if (rect().contains(mapFromGlobal(QCursor::pos()))) {
        event->ignore();
        return;
    }
    removeIndicator();
    m_dropIndex = -1;
}

void NVTSListWidgetPrivate::dropEvent(QDropEvent* event)
{
    if (canDrop(m_dropIndex)) {
        event->acceptProposedAction();
        m_dropAccepted = true;
    } else
        event->ignore();
}

void NVTSListWidgetPrivate::startDropAnimation()
{
    setState(DropAnimation);
    const int width = draggedWidth();
    const int indicatorWidth = m_indicator->width();
    // The gaps start as the indicator left the row: for width 80, spacing 6 and a 5 wide bar, 75
    // at the source and 11 at the drop place.
    setGapWidth(m_sourceGap, width - indicatorWidth);
    setGapWidth(m_dropGap, indicatorWidth + spacing());
    m_layout->insertItem(m_dropIndex, m_dropGap);
    m_layout->invalidate();
    moveAnimation->setStartValue(indicatorWidth + spacing());
    moveAnimation->setEndValue(width + spacing());
    moveAnimation->start();
}

void NVTSListWidgetPrivate::onAnimationValueChanged(const QVariant& value)
{
    if (m_state != DropAnimation)
        return;
    const int v = value.toInt();
    setGapWidth(m_dropGap, v);
    // The two widths always add up to the end value: with 86, a drop gap of 40 leaves 46 at the
    // source.
    setGapWidth(m_sourceGap, moveAnimation->endValue().toInt() - v);
    m_layout->invalidate();
}

void NVTSListWidgetPrivate::onAnimationFinished()
{
    if (m_state != DropAnimation)
        return;
    m_layout->setEnabled(false);
    setUpdatesEnabled(false);
    takeGapsOut();
    QWidget* dragged = widgetAt(m_dragIndex);
    dragged->setVisible(true);
    // Copied because setState(Idle) resets both indices. Going idle before moveWidget also means
    // that receivers of its signals see a row with no drag in progress.
    const int from = m_dragIndex, to = m_dropIndex;
    // Back into the layout at its old place, so that the move sees the layout as the entries.
    m_layout->insertWidget(from, dragged);
    setState(Idle);
    moveWidget(from, to);
    m_layout->setEnabled(true);
    m_layout->activate();
    reenableUpdatesSoon();
}
