/*
 * Places a popup window beside an anchor and gives it its outline, mask and background. Each
 * present call stores the anchor, then either repositions a visible popup or shows it, in which
 * case the Show event seen by the popup's own event filter does the positioning. Positioning lays
 * out, sizes and moves the popup for a placement, tests it against the screen, may slide it, and
 * masks it last. The virtual methods for margins, outline and anchor point feed all these steps,
 * so overrides have to agree with one another. The same filter closes the popup on outside presses
 * and on changes to the watched window.
 */
#include "style/widgets/Popup.h"

#include "style/RoundedPolygon.h"
#include "style/WindowHelper.h"

#include <QMouseEvent>
#include <QPainter>
#include <QScreen>
#include <QVBoxLayout>

#include <algorithm>

namespace {

// An invalid rectangle (zero width or height) becomes an empty one at its centre.
QRect reducedToCentre(const QRect& rect)
{
    if (rect.isValid())
        return rect;
    // A rectangle at (10, 20) of size 0 x 30 has right 9 and bottom 49, so it becomes an empty one
    // at (9, 34).
    const int left = (rect.left() + rect.right()) / 2;
    const int top = (rect.top() + rect.bottom()) / 2;
    return QRect(QPoint(left, top), QPoint(left - 1, top - 1));
}

}  // namespace

NQUPopup::NQUPopup(QWidget* parent, Qt::WindowFlags flags)
    : QWidget(parent, flags), m_translucent(NQUWindowHelper::screenHasCompositor(parent ? parent->screen() : nullptr))
{
    // Opaque, the window paints only what its mask shows (a grab leaves the rest transparent).
    setAttribute(m_translucent ? Qt::WA_TranslucentBackground : Qt::WA_NoSystemBackground);
    // The popup filters its own events: showing, resizing and outside presses are handled in
    // eventFilter before the normal handlers see them.
    installEventFilter(this);
}

NQUPopup::~NQUPopup()
{
    unwatchWindow();
}

void NQUPopup::setContentsWidget(QWidget* widget)
{
    m_contentsWidget = widget;
    if (widget)
        widget->setParent(this);
}

void NQUPopup::setContentsWidgetMargins(const QMargins& margins)
{
    m_contentsMargins = margins;
}

void NQUPopup::setAnchorPlacements(const QList<_anchor>& placements)
{
    m_anchorPlacements.clear();
    // The range test relies on the enum values running without gaps from Below to LeftOf.
    for (_anchor placement : placements)
        if (placement >= Below && placement <= LeftOf)
            m_anchorPlacements.append(placement);
    if (m_anchorPlacements.isEmpty())
        m_anchorPlacements.append(Below);
}

void NQUPopup::setAllowChangePlacement(bool allow)
{
    m_allowChangePlacement = allow;
}

void NQUPopup::setAllowSlidePlacement(bool allow)
{
    m_allowSlidePlacement = allow;
}

void NQUPopup::setAllowGravity(bool allow)
{
    m_allowGravity = allow;
}

void NQUPopup::setOffset(int away, int along)
{
    m_offsetAway = away;
    m_offsetAlong = along;
}

void NQUPopup::present(QWidget* anchor)
{
    if (!anchor)
        return;
    m_anchorScreen = anchor->screen();
    m_anchorRect = reducedToCentre(QRect(anchor->mapToGlobal(QPoint(0, 0)), anchor->size()));
    showOrAdjust();
    // An anchor inside the popup is not watched: unwatchWindow would later remove the filter that
    // the popup has installed on itself.
    if (QWidget* window = anchor->window(); window && window != this)
        watchWindow(window);
}

void NQUPopup::present(const QRect& globalRect)
{
    // The screen is left as it was: null unless a widget anchor was presented earlier, and then
    // adjustPosition takes the first placement untested.
    m_anchorRect = reducedToCentre(globalRect);
    showOrAdjust();
}

void NQUPopup::present(const QPoint& globalPoint)
{
    // The rectangle stored here is empty and thus invalid, so a later point replaces it, while a
    // valid rectangle from an earlier call stays in force.
    if (!m_anchorRect.isValid())
        m_anchorRect = QRect(globalPoint, QPoint(globalPoint.x() - 1, globalPoint.y() - 1));
    showOrAdjust();
}

void NQUPopup::showOrAdjust()
{
    if (isVisible()) {
        adjustPosition();
        return;
    }
    makeLayout();
    show();  // the show event positions the popup
    raise();
}

bool NQUPopup::isVerticalPlacement(_anchor placement) const
{
    return placement == Below || placement == Above;
}

void NQUPopup::adjustLayout(_anchor placement)
{
    if (QLayout* box = layout()) {
        // Margins may differ by placement and change the popup's size, so this has to run before
        // adjustToAnchorPt, which reads width and height.
        box->setContentsMargins(visualMargins(placement));
        box->activate();
        adjustSize();
    }
}

void NQUPopup::adjustToAnchorPt(_anchor placement)
{
    const QPoint a = realAnchorPt(placement);
    const int w = width();
    const int h = height();
    // The anchor point meets the middle of the facing edge. For a 100 x 40 popup and the point
    // (200, 300), Below moves to (150, 300), Above to (150, 260), RightOf to (200, 280) and LeftOf
    // to (100, 280).
    switch (placement) {
    case Below: move(a.x() - w / 2, a.y()); break;
    case Above: move(a.x() - w / 2, a.y() - h); break;
    case RightOf: move(a.x(), a.y() - h / 2); break;
    case LeftOf: move(a.x() - w, a.y() - h / 2); break;
    }
}

void NQUPopup::makeLayout()
{
    if (!layout()) {
        auto* box = new QVBoxLayout(this);
        if (m_contentsWidget)
            box->addWidget(m_contentsWidget, 0, Qt::AlignCenter);
        box->setSpacing(0);
    }
    layout()->activate();
}

void NQUPopup::adjustMask()
{
    if (m_translucent)
        return;
    const auto polygon = contentsPath(true);
    // Fewer than three vertices enclose no area, so a null path is handed on.
    void* path = polygon->vertices.size() >= 3 ? polygon->nativeRepresentation() : nullptr;
    NQUWindowHelper::setMask(this, path);
    // The polygon that made the native path also disposes of it, once setMask has returned.
    if (path)
        polygon->disposeRepresentation(path);
}

bool NQUPopup::fits(_anchor placement, const QRect& screen) const
{
    // Tests just the edge that points away from the anchor; overflow along the anchor's edge is
    // left to slide. Touching the screen's edge still fits.
    const QRect r = geometry();
    switch (placement) {
    case Below: return r.bottom() <= screen.bottom();
    case Above: return r.top() >= screen.top();
    case RightOf: return r.right() <= screen.right();
    case LeftOf: return r.left() >= screen.left();
    }
    return false;
}

void NQUPopup::adjustPosition()
{
    QList<_anchor> placements = m_anchorPlacements;
    if (placements.isEmpty())
        placements.append(Below);
    const _anchor first = placements.first();
    // Set before any placement is tried, so it also holds when none fits.
    m_effectivePlacement = first;

    if (!m_anchorScreen) {
        adjustLayout(first);
        adjustToAnchorPt(first);
        adjustMask();
        return;
    }

    // A single placement is extended with the other three; a longer list is taken as the caller's
    // full choice.
    if (m_allowChangePlacement && placements.size() == 1) {
        switch (first) {
        case Below: placements << RightOf << LeftOf << Above; break;
        case Above: placements << RightOf << LeftOf << Below; break;
        case RightOf: placements << LeftOf << Below << Above; break;
        case LeftOf: placements << RightOf << Below << Above; break;
        }
    }

    const QRect screen = m_anchorScreen->geometry();
    if (placements.size() > 1) {
        bool found = false;
        // Each candidate is really applied, because fits reads the popup's current geometry. The
        // first that fits ends the loop with the popup already in place.
        for (_anchor placement : placements) {
            adjustLayout(placement);
            adjustToAnchorPt(placement);
            if (fits(placement, screen)) {
                m_effectivePlacement = placement;
                found = true;
                break;
            }
        }
        // The last candidate tried has left its margins and position behind, so the first
        // placement is applied again.
        if (!found) {
            adjustLayout(first);
            adjustToAnchorPt(first);
        }
    } else {
        adjustLayout(first);
        adjustToAnchorPt(first);
    }

    if (m_allowSlidePlacement)
        slide(first, screen);
    // Resizes during the trial may have set a mask for the first placement, so it is set again now
    // that the effective one is known.
    adjustMask();  // the outline follows the placement
}

void NQUPopup::slide(_anchor first, const QRect& screen)
{
    // True when the popup ended up beside the anchor although above or below was preferred, or the
    // other way round.
    const bool crossAxis = isVerticalPlacement(m_effectivePlacement) != isVerticalPlacement(first);
    QRect r = geometry();
    // Touching an edge counts as outside.
    const bool inside = r.left() > screen.left() && r.top() > screen.top() && r.right() < screen.right()
                        && r.bottom() < screen.bottom();
    if (inside && !(m_allowGravity && crossAxis))
        return;

    // Moves sideways only, so the popup keeps its distance from the anchor. If both sides
    // overflow, the right edge is the one aligned.
    if (isVerticalPlacement(m_effectivePlacement)) {
        if (r.right() > screen.right())
            r.moveRight(screen.right());
        else if (r.left() < screen.left())
            r.moveLeft(screen.left());
    } else if (m_allowGravity && isVerticalPlacement(first)) {
        // Gravity pulls a sideways popup towards the side first asked for, until the anchor point
        // is t from its edge. With top 200, height 100 and t 10 the anchor point is at 250: Above
        // gives top 160, Below gives top 240. The screen limits both moves.
        const int t = realAnchorThickness(m_effectivePlacement);
        const int h = r.height();
        if (first == Above)
            r.moveTop(std::max(r.top() - h / 2 + t, screen.top()));
        else
            r.moveTop(std::min(r.top() + h / 2 - t, screen.bottom() - h));
    } else {
        if (r.bottom() > screen.bottom())
            r.moveBottom(screen.bottom());
        else if (r.top() < screen.top())
            r.moveTop(screen.top());
    }
    move(r.topLeft());
}

std::unique_ptr<NQURoundedPolygon> NQUPopup::contentsPath(bool grow) const
{
    const double g = grow ? 1.0 : 0.0;
    const QMargins m = visualMargins(m_effectivePlacement);
    const QMargins& cm = m_contentsMargins;
    // The outline is inset by whatever visualMargins adds to the contents margins: 14 against 6 on
    // the left starts it at 8. With equal margins a 100 x 40 popup gives (0, 0) to (99, 39), and
    // (-1, -1) to (100, 40) when grown.
    const double l = (m.left() - cm.left()) - g;
    const double t = (m.top() - cm.top()) - g;
    const double r = (width() - 1 - (m.right() - cm.right())) + g;
    const double b = (height() - 1 - (m.bottom() - cm.bottom())) + g;
    auto polygon = NQURoundedPolygon::createNative();
    polygon->vertices = {{QPointF(l, t)}, {QPointF(r, t)}, {QPointF(r, b)}, {QPointF(l, b)}};
    return polygon;
}

QMargins NQUPopup::visualMargins(_anchor) const
{
    // The layout, the outline and the gravity distance all read this, so an override changes the
    // three together.
    return m_contentsMargins;
}

QPoint NQUPopup::realAnchorPt(_anchor placement) const
{
    const QRect& a = m_anchorRect;
    const int cx = (a.left() + a.right()) / 2;
    const int cy = (a.top() + a.bottom()) / 2;
    // For an anchor spanning x 100 to 199 and y 50 to 69, with away 5 and along 3, Below gives
    // (152, 74) and Above gives (152, 45).
    switch (placement) {
    case Below: return QPoint(cx + m_offsetAlong, a.bottom() + m_offsetAway);
    case Above: return QPoint(cx + m_offsetAlong, a.top() - m_offsetAway);
    case RightOf: return QPoint(a.right() + m_offsetAway, cy + m_offsetAlong);
    case LeftOf: return QPoint(a.left() - m_offsetAway, cy + m_offsetAlong);
    }
    return QPoint(cx, cy);
}

int NQUPopup::realAnchorThickness(_anchor placement) const
{
    const QMargins m = visualMargins(placement);
    // Picks the margin on the side that faces the anchor, such as the top one for a popup below
    // it.
    switch (placement) {
    case Below: return m.top();
    case Above: return m.bottom();
    case RightOf: return m.left();
    case LeftOf: return m.right();
    }
    return 0;
}

void NQUPopup::watchWindow(QWidget* window)
{
    // One window is watched at a time; without this, the previous one would keep its filter.
    unwatchWindow();
    m_watchedWindow = window;
    window->installEventFilter(this);
}

void NQUPopup::unwatchWindow()
{
    if (m_watchedWindow)
        m_watchedWindow->removeEventFilter(this);
    m_watchedWindow = nullptr;
}

bool NQUPopup::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == this) {
        if (event->type() == QEvent::MouseButtonPress) {
            const auto polygon = contentsPath(false);
            if (polygon->vertices.size() >= 3) {
                const QPoint at = static_cast<QMouseEvent*>(event)->position().toPoint();
                if (!polygon->qtPath().contains(QPointF(at))) {
                    if (isVisible())
                        close();
                    // Returning true keeps the press from the popup's own handlers, and ignoring
                    // it marks it as not consumed.
                    event->ignore();
                    return true;
                }
            }
        } else if (event->type() == QEvent::Show) {
            // The layout exists by now, since showOrAdjust makes it before calling show.
            adjustPosition();
        } else if (event->type() == QEvent::Resize) {
            adjustMask();
        }
    } else if (watched == m_watchedWindow) {
        switch (event->type()) {
        case QEvent::Move:
        case QEvent::Resize:
        case QEvent::Hide:
        case QEvent::Close:
        case QEvent::WindowDeactivate:
        case QEvent::ScreenChangeInternal:
            // Unwatched before closing, so further events from that window no longer reach this
            // branch.
            unwatchWindow();
            if (isVisible())
                close();
            break;
        default:
            break;
        }
    }
    // The base returns false, so the watched window still handles its own events.
    return QWidget::eventFilter(watched, event);
}

void NQUPopup::paintEvent(QPaintEvent* event)
{
    QPainter painter(this);
    painter.setRenderHints(QPainter::Antialiasing | QPainter::SmoothPixmapTransform);
    const QBrush& brush = palette().brush(QPalette::Window);
    // The mask is the outline grown by a pixel, without shades: every pixel it shows is painted.
    for (const QRect& shown : mask())
        painter.fillRect(shown, brush);
    const auto polygon = contentsPath(false);
    if (polygon->vertices.size() >= 3)
        painter.fillPath(polygon->qtPath(), brush);
    else
        painter.fillRect(rect(), brush);
    // Ended explicitly so that no painter is active on the widget when the base handler runs.
    painter.end();
    QWidget::paintEvent(event);
}
