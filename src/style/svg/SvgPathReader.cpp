/*
 * Converts the drawn shapes of an SVG into painter paths of closed cubic subpaths in pixel
 * coordinates. A recursive walk from the root combines each element's transform with those of its
 * parents, starting from the document's user-to-pixel mapping. Path data has its own small parser
 * and the other shapes are built from their attributes; both feed one builder that stores lines
 * and curves alike as cubics. Points stay in the shape's own coordinates until the walk maps them.
 * The document must have been parsed with its tree, or there is nothing to walk.
 */
#include "style/svg/SvgPathReader.h"

#include "style/svg/SvgRecolor.h"

#include <QRegularExpression>
#include <QtMath>

#include <cmath>
#include <vector>

namespace {

// Cubic subpaths: the start point, then three points per segment.
using Subpath = std::vector<QPointF>;

// The distance of a control point from the arc's end, as a fraction of the radius: 5.52 for a
// radius of 10. It equals 4/3 * tan(90° / 4), the factor arcTo() computes for a quarter turn.
constexpr double kKappa = 0.5522847498307936;  // circle quarter as one cubic

// Collects subpaths. A stored subpath is never empty and has 1 + 3n points, which collect() relies
// on when it steps through them in threes.
class Builder {
public:
    void moveTo(QPointF p)
    {
        // Stores the subpath in progress first; otherwise a second move would discard it.
        finish();
        m_current = {p};
    }
    void lineTo(QPointF p)
    {
        const QPointF a = last();
        // Control points at one and two thirds make the cubic a straight line: from (0, 0) to (9,
        // 0) they are (3, 0) and (6, 0).
        cubicTo(a + (p - a) / 3.0, a + (p - a) * 2.0 / 3.0, p);
    }
    void cubicTo(QPointF c1, QPointF c2, QPointF p)
    {
        if (m_current.empty())
            m_current = {QPointF()};
        m_current.insert(m_current.end(), {c1, c2, p});
    }
    QPointF last() const { return m_current.empty() ? QPointF() : m_current.back(); }
    void finish()
    {
        if (!m_current.empty())
            m_subpaths.push_back(std::move(m_current));
        // A moved-from vector has no guaranteed content, so it is emptied explicitly.
        m_current.clear();
    }
    std::vector<Subpath> take()
    {
        // Without this the last subpath, which no later move ends, would be missing.
        finish();
        return std::move(m_subpaths);
    }

private:
    Subpath m_current;
    std::vector<Subpath> m_subpaths;
};

// An elliptical arc as cubics (the endpoint form of path data).
void arcTo(Builder& b, QPointF p0, double rx, double ry, double angle, bool large, bool sweep, QPointF p1)
{
    rx = std::fabs(rx);
    ry = std::fabs(ry);
    // Leaves early because the steps below divide by the radii, and coinciding ends do not
    // determine an ellipse.
    if (rx == 0 || ry == 0 || p0 == p1) {
        b.lineTo(p1);
        return;
    }
    const double phi = qDegreesToRadians(angle);
    const double cs = std::cos(phi), sn = std::sin(phi);
    const double dx = (p0.x() - p1.x()) / 2, dy = (p0.y() - p1.y()) / 2;
    // Half the chord, turned into the ellipse's own axes. With the chord's midpoint as origin the
    // ends are (x1, y1) and (-x1, -y1).
    const double x1 = cs * dx + sn * dy, y1 = -sn * dx + cs * dy;
    const double lambda = (x1 * x1) / (rx * rx) + (y1 * y1) / (ry * ry);
    // Above 1 the radii are too small to reach both ends and grow just enough. From (0, 0) to (20,
    // 0) with radii 5, lambda is 100 / 25 = 4, so both become 10.
    if (lambda > 1) {
        rx *= std::sqrt(lambda);
        ry *= std::sqrt(lambda);
    }
    const double num = rx * rx * ry * ry - rx * rx * y1 * y1 - ry * ry * x1 * x1;
    const double den = rx * rx * y1 * y1 + ry * ry * x1 * x1;
    // After the radii have grown, num is about zero and rounding can make it negative; the max
    // keeps the square root from giving NaN.
    double coef = den > 0 ? std::sqrt(std::max(0.0, num / den)) : 0;
    // Two ellipses pass through both ends, with centres on opposite sides of the chord; the sign
    // picks the one the flags ask for.
    if (large == sweep)
        coef = -coef;
    const double cx1 = coef * rx * y1 / ry, cy1 = -coef * ry * x1 / rx;
    // Turns the centre back from the ellipse's axes and adds the chord's midpoint.
    const double cx = cs * cx1 - sn * cy1 + (p0.x() + p1.x()) / 2;
    const double cy = sn * cx1 + cs * cy1 + (p0.y() + p1.y()) / 2;
    auto vecAngle = [](double ux, double uy, double vx, double vy) {
        return std::atan2(ux * vy - uy * vx, ux * vx + uy * vy);
    };
    const double t1 = vecAngle(1, 0, (x1 - cx1) / rx, (y1 - cy1) / ry);
    double dt = vecAngle((x1 - cx1) / rx, (y1 - cy1) / ry, (-x1 - cx1) / rx, (-y1 - cy1) / ry);
    // vecAngle() returns at most half a turn either way, so a full turn is added or taken off
    // where the sign disagrees with sweep: 90° without sweep becomes -270°.
    if (!sweep && dt > 0)
        dt -= 2 * M_PI;
    else if (sweep && dt < 0)
        dt += 2 * M_PI;
    // Coordinates near the double's limit overflow on the way (inf - inf is NaN): such an arc
    // has no shape that can be drawn, and its segment count must not come from NaN.
    if (!std::isfinite(dt) || !std::isfinite(t1) || !std::isfinite(cx) || !std::isfinite(cy) ||
        !std::isfinite(rx) || !std::isfinite(ry)) {
        b.lineTo(p1);
        return;
    }
    // At most a quarter turn per cubic, so 270° takes three. The small subtraction keeps a quarter
    // turn that rounding made slightly larger from being split in two.
    const int segments = std::max(1, int(std::ceil(std::fabs(dt) / (M_PI / 2) - 1e-9)));
    const double step = dt / segments;
    // Tangent length on the unit circle. It is negative for a negative step, so both directions
    // share the formulas below.
    const double k = 4.0 / 3.0 * std::tan(step / 4);
    // Takes a point on the unit circle plus an offset, then applies the radii, the rotation and
    // the centre.
    auto point = [&](double t, double ox, double oy) {
        const double x = rx * (std::cos(t) + ox), y = ry * (std::sin(t) + oy);
        return QPointF(cs * x - sn * y + cx, sn * x + cs * y + cy);
    };
    double t = t1;
    for (int i = 0; i < segments; ++i) {
        const double t2 = t + step;
        const QPointF c1 = point(t, -k * std::sin(t), k * std::cos(t));
        const QPointF c2 = point(t2, k * std::sin(t2), -k * std::cos(t2));
        // The last cubic ends exactly at p1 rather than at a computed point, so rounding leaves no
        // gap before the next command.
        b.cubicTo(c1, c2, i + 1 == segments ? p1 : point(t2, 0, 0));
        t = t2;
    }
}

// Path data: numbers and flags read as the grammar allows ("1.5.5", "-1-2", flags unspaced).
class PathData {
public:
    explicit PathData(const QString& text)
        : m_text(text)
    {
    }

    // Each turn handles one command with one set of numbers. Unreadable data ends the reading but
    // keeps what was built: "M0 0 L10 0 L5" still gives the line to (10, 0).
    std::vector<Subpath> read()
    {
        Builder b;
        QChar command;
        QPointF current, start, lastControl;
        QChar previous;
        while (true) {
            skipSeparators();
            if (m_pos >= m_text.size())
                break;
            const QChar ch = m_text[m_pos];
            // Without a new letter the last command repeats, so "L10 0 20 0" draws two lines.
            if (ch.isLetter()) {
                command = ch;
                ++m_pos;
            } else if (command.isNull() || command == u'z' || command == u'Z') {
                break;  // numbers without a command: the rest is ignored
            }
            const bool rel = command.isLower();
            // Copied before current changes, so all points of a relative curve are measured from
            // where that curve starts.
            const QPointF base = rel ? current : QPointF();
            // Seven values are the most a command takes, for the arc.
            double v[7];
            switch (command.toUpper().unicode()) {
            case u'M':
                if (!numbers(v, 2))
                    return b.take();
                current = start = base + QPointF(v[0], v[1]);
                b.moveTo(current);
                command = rel ? QChar(u'l') : QChar(u'L');  // later pairs are lines
                break;
            case u'L':
                if (!numbers(v, 2))
                    return b.take();
                current = base + QPointF(v[0], v[1]);
                b.lineTo(current);
                break;
            case u'H':
                if (!numbers(v, 1))
                    return b.take();
                current.setX((rel ? current.x() : 0) + v[0]);
                b.lineTo(current);
                break;
            case u'V':
                if (!numbers(v, 1))
                    return b.take();
                current.setY((rel ? current.y() : 0) + v[0]);
                b.lineTo(current);
                break;
            case u'C':
                if (!numbers(v, 6))
                    return b.take();
                // Kept in absolute coordinates, for a following S to reflect.
                lastControl = base + QPointF(v[2], v[3]);
                b.cubicTo(base + QPointF(v[0], v[1]), lastControl, base + QPointF(v[4], v[5]));
                current = base + QPointF(v[4], v[5]);
                break;
            case u'S': {
                if (!numbers(v, 4))
                    return b.take();
                const bool smooth = QStringLiteral("CcSs").contains(previous);
                // Mirrors the previous control point about the current point, so the curves join
                // smoothly: (8, 6) about (10, 10) gives (12, 14). After any command but C or S
                // there is nothing to mirror.
                const QPointF c1 = smooth ? 2 * current - lastControl : current;
                lastControl = base + QPointF(v[0], v[1]);
                b.cubicTo(c1, lastControl, base + QPointF(v[2], v[3]));
                current = base + QPointF(v[2], v[3]);
                break;
            }
            case u'Q':
            case u'T': {
                const bool t = command.toUpper() == u'T';
                if (!numbers(v, t ? 2 : 4))
                    return b.take();
                QPointF control;
                if (t)
                    control = QStringLiteral("QqTt").contains(previous) ? 2 * current - lastControl : current;
                else
                    control = base + QPointF(v[0], v[1]);
                const QPointF end = base + (t ? QPointF(v[0], v[1]) : QPointF(v[2], v[3]));
                // The same curve as a cubic: each control point lies two thirds of the way from an
                // end to the quadratic's control. Ends (0, 0) and (6, 0) with control (3, 6) give
                // (2, 4) and (4, 4).
                b.cubicTo(current + 2.0 / 3.0 * (control - current), end + 2.0 / 3.0 * (control - end), end);
                // The quadratic's own control point, not a cubic one, since a following T reflects
                // it.
                lastControl = control;
                current = end;
                break;
            }
            case u'A': {
                // Flags need their own reader because they may touch the next number: "0110,20" is
                // the flags 0 and 1 and the point (10, 20), where number() would take 0110 whole.
                if (!numbers(v, 3) || !flag(&v[3]) || !flag(&v[4]) || !numbers(v + 5, 2))
                    return b.take();
                const QPointF end = base + QPointF(v[5], v[6]);
                arcTo(b, current, v[0], v[1], v[2], v[3] != 0, v[4] != 0, end);
                current = end;
                break;
            }
            case u'Z':
                current = start;
                b.finish();
                break;
            default:
                return b.take();  // an unknown command ends the data
            }
            previous = command;
        }
        return b.take();
    }

private:
    void skipSeparators()
    {
        while (m_pos < m_text.size() && (m_text[m_pos].isSpace() || m_text[m_pos] == u','))
            ++m_pos;
    }
    bool number(double* out)
    {
        skipSeparators();
        static const QRegularExpression pattern(
            QStringLiteral(R"([+-]?(?:\d+\.?\d*|\.\d+)(?:[eE][+-]?\d+)?)"));
        // The match must begin at m_pos; an ordinary search would jump over a letter to some later
        // number.
        const QRegularExpressionMatch match =
            pattern.match(m_text, m_pos, QRegularExpression::NormalMatch,
                          QRegularExpression::AnchorAtOffsetMatchOption);
        if (!match.hasMatch())
            return false;
        *out = match.captured(0).toDouble();
        m_pos += match.capturedLength(0);
        // A number too large for a double, such as 1e999, becomes infinite and counts as
        // unreadable.
        return std::isfinite(*out);
    }
    bool numbers(double* out, int count)
    {
        // Values before a failure stay consumed. That is harmless because read() stops at the
        // first failure.
        for (int i = 0; i < count; ++i) {
            if (!number(out + i))
                return false;
        }
        return true;
    }
    bool flag(double* out)
    {
        skipSeparators();
        if (m_pos < m_text.size() && (m_text[m_pos] == u'0' || m_text[m_pos] == u'1')) {
            *out = m_text[m_pos++] == u'1' ? 1 : 0;
            return true;
        }
        return false;
    }

    QString m_text;
    qsizetype m_pos = 0;
};

// A missing or unreadable attribute counts as 0 and a unit is ignored, so "10px" is 10.
double attr(const QDomElement& e, const char* name)
{
    return NQUSvgDocument::number(e.attribute(QLatin1String(name)));
}

// Four quarter curves that start and end at the rightmost point.
void ellipse(Builder& b, double cx, double cy, double rx, double ry)
{
    const double kx = rx * kKappa, ky = ry * kKappa;
    b.moveTo({cx + rx, cy});
    b.cubicTo({cx + rx, cy + ky}, {cx + kx, cy + ry}, {cx, cy + ry});
    b.cubicTo({cx - kx, cy + ry}, {cx - rx, cy + ky}, {cx - rx, cy});
    b.cubicTo({cx - rx, cy - ky}, {cx - kx, cy - ry}, {cx, cy - ry});
    b.cubicTo({cx + kx, cy - ry}, {cx + rx, cy - ky}, {cx + rx, cy});
}

std::vector<Subpath> shapeOutline(const QDomElement& e)
{
    Builder b;
    const QString tag = e.tagName();
    if (tag == QLatin1String("path"))
        return PathData(e.attribute(QStringLiteral("d"))).read();
    if (tag == QLatin1String("rect")) {
        const double x = attr(e, "x"), y = attr(e, "y"), w = attr(e, "width"), h = attr(e, "height");
        if (!(w > 0) || !(h > 0))
            return {};
        double rx = std::fabs(attr(e, "rx")), ry = std::fabs(attr(e, "ry"));
        // A missing radius takes the other one's value, and this must come before the limits. For
        // a 20 by 10 rectangle with only rx = 8, ry becomes 8 and is then cut to 5, while rx stays
        // 8.
        if (!e.hasAttribute(QStringLiteral("rx")))
            rx = ry;
        if (!e.hasAttribute(QStringLiteral("ry")))
            ry = rx;
        rx = std::min(rx, w / 2);
        ry = std::min(ry, h / 2);
        if (rx <= 0 || ry <= 0) {
            b.moveTo({x, y});
            b.lineTo({x + w, y});
            b.lineTo({x + w, y + h});
            b.lineTo({x, y + h});
        } else {
            // Measured from the rectangle's corner, unlike in ellipse(), hence 1 - kKappa: about
            // 4.48 for a radius of 10.
            const double kx = rx * (1 - kKappa), ky = ry * (1 - kKappa);
            b.moveTo({x + rx, y});
            b.lineTo({x + w - rx, y});
            b.cubicTo({x + w - kx, y}, {x + w, y + ky}, {x + w, y + ry});
            b.lineTo({x + w, y + h - ry});
            b.cubicTo({x + w, y + h - ky}, {x + w - kx, y + h}, {x + w - rx, y + h});
            b.lineTo({x + rx, y + h});
            b.cubicTo({x + kx, y + h}, {x, y + h - ky}, {x, y + h - ry});
            b.lineTo({x, y + ry});
            b.cubicTo({x, y + ky}, {x + kx, y}, {x + rx, y});
        }
    } else if (tag == QLatin1String("circle")) {
        const double r = attr(e, "r");
        if (r > 0)
            ellipse(b, attr(e, "cx"), attr(e, "cy"), r, r);
    } else if (tag == QLatin1String("ellipse")) {
        const double rx = attr(e, "rx"), ry = attr(e, "ry");
        if (rx > 0 && ry > 0)
            ellipse(b, attr(e, "cx"), attr(e, "cy"), rx, ry);
    } else if (tag == QLatin1String("line")) {
        b.moveTo({attr(e, "x1"), attr(e, "y1")});
        b.lineTo({attr(e, "x2"), attr(e, "y2")});
    } else if (tag == QLatin1String("polyline") || tag == QLatin1String("polygon")) {
        static const QRegularExpression separators(QStringLiteral("[\\s,]+"));
        const QStringList items = e.attribute(QStringLiteral("points")).split(separators, Qt::SkipEmptyParts);
        // An odd last coordinate is dropped, and an unreadable one ends the list but keeps the
        // points before it.
        for (qsizetype i = 0; i + 1 < items.size(); i += 2) {
            bool okx = false, oky = false;
            const QPointF p(items[i].toDouble(&okx), items[i + 1].toDouble(&oky));
            if (!okx || !oky)
                break;
            i == 0 ? b.moveTo(p) : b.lineTo(p);
        }
    }
    return b.take();
}

void collect(const QDomElement& element, const QTransform& outer, QList<QPainterPath>& out)
{
    // With QTransform the left factor applies first, so a point passes through its own element's
    // transform and then outwards through the parents'.
    const QTransform own = NQUSvgPathReader::transform(element.attribute(QStringLiteral("transform"))) * outer;
    if (NQUSvgRecolor::isDrawnShape(element)) {
        QPainterPath path;
        for (const Subpath& sub : shapeOutline(element)) {
            path.moveTo(own.map(sub[0]));
            for (std::size_t i = 1; i + 2 < sub.size(); i += 3)
                path.cubicTo(own.map(sub[i]), own.map(sub[i + 1]), own.map(sub[i + 2]));
            // Done for each subpath, whether or not its data ended with Z, so read() adds no
            // closing line itself.
            path.closeSubpath();
        }
        if (!path.isEmpty())
            out.append(path);
        // Children of a drawn shape are not visited.
        return;
    }
    for (QDomElement child = element.firstChildElement(); !child.isNull(); child = child.nextSiblingElement())
        collect(child, own, out);
}

}  // namespace

QTransform NQUSvgPathReader::transform(const QString& text)
{
    static const QRegularExpression item(QStringLiteral(R"((\w+)\s*\(([^)]*)\))"));
    static const QRegularExpression separators(QStringLiteral("[\\s,]+"));
    QTransform result;
    auto it = item.globalMatch(text);
    while (it.hasNext()) {
        const QRegularExpressionMatch m = it.next();
        const QString name = m.captured(1);
        QList<double> a;
        for (const QString& part : m.captured(2).split(separators, Qt::SkipEmptyParts))
            a.append(part.toDouble());
        // Stays the identity for an unknown name or a matrix without six numbers, so such an item
        // has no effect.
        QTransform t;
        if (name == QLatin1String("matrix") && a.size() == 6)
            t = QTransform(a[0], a[1], a[2], a[3], a[4], a[5]);
        else if (name == QLatin1String("translate") && !a.isEmpty())
            t.translate(a[0], a.size() > 1 ? a[1] : 0);
        else if (name == QLatin1String("scale") && !a.isEmpty())
            t.scale(a[0], a.size() > 1 ? a[1] : a[0]);
        else if (name == QLatin1String("rotate") && !a.isEmpty()) {
            // Each QTransform call acts before the earlier ones: the centre moves to the origin,
            // the rotation follows, and the centre moves back.
            if (a.size() == 3)
                t.translate(a[1], a[2]).rotate(a[0]).translate(-a[1], -a[2]);
            else
                t.rotate(a[0]);
        } else if (name == QLatin1String("skewX") && !a.isEmpty())
            t.shear(std::tan(qDegreesToRadians(a[0])), 0);
        else if (name == QLatin1String("skewY") && !a.isEmpty())
            t.shear(0, std::tan(qDegreesToRadians(a[0])));
        // The list applies right to left: the last item is nearest the shape.
        result = t * result;
    }
    return result;
}

QList<QPainterPath> NQUSvgPathReader::paths(const NQUSvgDocument& svg)
{
    QList<QPainterPath> out;
    // Starting from userToPixel puts the paths in the same pixel space as an image rendered at
    // scale 1, in document order.
    collect(svg.dom.documentElement(), svg.userToPixel, out);
    return out;
}
