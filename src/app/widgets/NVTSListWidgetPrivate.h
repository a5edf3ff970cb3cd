// A horizontal row of widgets that the user reorders by dragging inside the row. While an entry
// is dragged its place stays open as a gap and an indicator bar marks the landing place; after
// the drop the gap glides to the new place before the entry is moved for good. Changes and moves
// are reported by signal; the owner is asked to scroll while a drag runs.
// A drag needs the left button: a release returns an armed row to idle, and a move without the
// left button never starts a drag.
// Threads: GUI thread only. The drag runs a nested event loop.
#pragma once

#include <QList>
#include <QPoint>
#include <QVariant>
#include <QWidget>

#include <functional>

class NVTSListWidgetItem;
class QDrag;
class QHBoxLayout;
class QPixmap;
class QSpacerItem;
class QVariantAnimation;

class NVTSListWidgetPrivate : public QWidget {
    Q_OBJECT
public:
    enum State : int {
        Idle = 0,
        DragArmed = 1,
        DropAnimation = 2,
    };

    explicit NVTSListWidgetPrivate(QWidget* parent = nullptr);
    ~NVTSListWidgetPrivate() override;

    // index in 0..count, else std::out_of_range("Invalid index"). A widget that already is an
    // entry is only moved there.
    void insertWidget(int index, QWidget* widget, bool dragEnabled);
    void addWidget(QWidget* widget, bool dragEnabled);
    // from in 0..count-1, to in 0..count (the gap before entry to), else std::out_of_range.
    void moveWidget(int from, int to);
    // The caller owns the widget afterwards (its parent is cleared).
    void removeWidget(QWidget* widget);

    int indexOf(QWidget* widget) const;
    bool contains(QWidget* widget) const;
    int indexAt(const QPoint& point) const;
    QWidget* widgetAt(const QPoint& point) const;
    QWidget* widgetAt(int index) const;
    int widgetCount() const { return static_cast<int>(m_items.size()); }
    QList<QWidget*> widgets() const;
    int spacing() const;
    QMargins contentsMargins() const;
    // Takes ownership; the current indicator is deleted.
    void setIndicator(QWidget* indicator);
    QWidget* indicator() const { return m_indicator; }
    int insertionIndex(const QPoint& point) const;
    bool canDrop(int index) const;
    State state() const { return m_state; }
    void setState(State state);
    int dragIndex() const { return m_dragIndex; }
    int dropIndex() const { return m_dropIndex; }
    // The two gaps' current widths (0 while out of the layout), for checks of the animation.
    int sourceGapWidth() const;
    int dropGapWidth() const;
    // The drag image of a widget: its size times the device pixel ratio, with that ratio set.
    static QPixmap snapshot(QWidget* widget);

    // Runs a drag session in place of the platform's (which delivers the drag events to the
    // rows); for tests, as an offscreen platform runs no drag sessions.
    using DragSession = std::function<Qt::DropAction(QDrag*)>;
    void setDragSession(DragSession session) { m_dragSession = std::move(session); }

    bool dragEnabled = false;
    QVariantAnimation* moveAnimation;

Q_SIGNALS:
    void itemsChanged();
    void itemMoved(int from, int to);
    void autoScroll(bool enabled);
    void dragMouseMove(QPoint position);

public Q_SLOTS:
    void onAnimationValueChanged(const QVariant& value);
    void onAnimationFinished();

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dragLeaveEvent(QDragLeaveEvent* event) override;
    void dropEvent(QDropEvent* event) override;


private:
    void startDrag(const QPoint& position);
    void startDropAnimation();
    void insertIndicator(int index);
    void removeIndicator();
    void setGapWidth(QSpacerItem* gap, int width);
    void takeGapsOut();
    void resetDrag();
    void reenableUpdatesSoon();
    int draggedWidth() const;

    QHBoxLayout* m_layout;
    QWidget* m_indicator;
    QList<NVTSListWidgetItem*> m_items;
    State m_state = Idle;
    QPoint m_point;
    int m_dragIndex = -1;
    int m_dropIndex = -1;
    bool m_dropAccepted = false;  // this row took the drop of the running drag
    QSpacerItem* m_dropGap;
    QSpacerItem* m_sourceGap;
    DragSession m_dragSession;
};
