// A frameless top-level widget that shows one contents widget beside an anchor (a widget, a
// global rectangle or a global point). It tries its placements in order, keeps the first
// that fits on the anchor's screen, may slide back onto the screen, and closes on a press
// inside its window but outside its outline, or when the anchor's window moves or goes away.
// Where the screen has no compositing manager a translucent window would show black around
// its outline: there the popup is opaque and its window is masked to the outline instead.
// Threads: GUI thread.
#pragma once

#include <QList>
#include <QMargins>
#include <QPointer>
#include <QRect>
#include <QScreen>
#include <QWidget>

#include <memory>

class NQURoundedPolygon;

class NQUPopup : public QWidget {
    Q_OBJECT
public:
    enum _anchor : int {
        Below = 0,
        Above = 1,
        RightOf = 2,
        LeftOf = 3,
    };

    explicit NQUPopup(QWidget* parent = nullptr, Qt::WindowFlags flags = {});
    ~NQUPopup() override;

    // The popup becomes the widget's parent. It enters the layout made at the first
    // presentation; a widget set later does not enter an existing layout.
    void setContentsWidget(QWidget* widget);
    QWidget* contentsWidget() const { return m_contentsWidget; }
    // Take effect at the next positioning.
    void setContentsWidgetMargins(const QMargins& margins);
    QMargins contentsWidgetMargins() const { return m_contentsMargins; }
    // Values outside the four placements are dropped; an empty list counts as {Below}.
    void setAnchorPlacements(const QList<_anchor>& placements);
    QList<_anchor> anchorPlacements() const { return m_anchorPlacements; }
    void setAllowChangePlacement(bool allow);
    void setAllowSlidePlacement(bool allow);
    void setAllowGravity(bool allow);
    // away: the gap between anchor and popup; along: a shift along the anchor's edge.
    void setOffset(int away, int along);

    // A widget anchor records its screen (fitting needs one) and watches its window.
    void present(QWidget* anchor);
    void present(const QRect& globalRect);
    // Used only while no valid anchor rectangle is known.
    void present(const QPoint& globalPoint);

    _anchor effectiveAnchorPlacement() const { return m_effectivePlacement; }
    bool isVerticalPlacement(_anchor placement) const;
    QRect anchorRect() const { return m_anchorRect; }

    void adjustPosition();
    void adjustLayout(_anchor placement);
    void adjustToAnchorPt(_anchor placement);
    void makeLayout();
    // Opaque popups only: clips the window to the outline (grown by a pixel for its soft edge).
    void adjustMask();
    // False where the screen had no compositor when the popup was made.
    bool isTranslucent() const { return m_translucent; }

    // The outline in the popup's own coordinates; grow widens it by one pixel on each side.
    virtual std::unique_ptr<NQURoundedPolygon> contentsPath(bool grow) const;
    // The layout's margins for a placement.
    virtual QMargins visualMargins(_anchor placement) const;
    // The global point the popup's facing edge touches.
    virtual QPoint realAnchorPt(_anchor placement) const;
    // How far the anchor point stays from the popup's edge when gravity pushes it.
    virtual int realAnchorThickness(_anchor placement) const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void showOrAdjust();
    void watchWindow(QWidget* window);
    void unwatchWindow();
    bool fits(_anchor placement, const QRect& screen) const;
    void slide(_anchor first, const QRect& screen);

    QPointer<QWidget> m_contentsWidget;
    QMargins m_contentsMargins;
    QPointer<QScreen> m_anchorScreen;
    QRect m_anchorRect;
    QList<_anchor> m_anchorPlacements{Below};
    int m_offsetAway = 0;
    int m_offsetAlong = 0;
    bool m_allowChangePlacement = false;
    bool m_allowSlidePlacement = false;
    bool m_allowGravity = true;
    _anchor m_effectivePlacement = Below;
    QPointer<QWidget> m_watchedWindow;
    bool m_translucent = true;
};
