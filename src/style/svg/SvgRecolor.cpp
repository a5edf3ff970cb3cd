/*
 * Writes new fill and stroke colours into an SVG's XML tree. apply() gathers the drawn shapes with
 * collectShapes(), picks a colour pair for each by id, and hands each valid colour to setPaint().
 * That looks up the paint in force, through the shape's style and attributes and then its
 * ancestors, before it replaces anything. QDomElement is a handle to a shared node, so edits to
 * the gathered elements land in the caller's tree.
 */
#include "style/svg/SvgRecolor.h"

namespace {

const QStringList& shapeNames()
{
    static const QStringList names{QStringLiteral("path"),    QStringLiteral("rect"),
                                   QStringLiteral("circle"),  QStringLiteral("ellipse"),
                                   QStringLiteral("line"),    QStringLiteral("polyline"),
                                   QStringLiteral("polygon")};
    return names;
}

const QStringList& hiddenContainers()
{
    static const QStringList names{QStringLiteral("defs"),           QStringLiteral("clipPath"),
                                   QStringLiteral("mask"),           QStringLiteral("symbol"),
                                   QStringLiteral("pattern"),        QStringLiteral("marker"),
                                   QStringLiteral("linearGradient"), QStringLiteral("radialGradient")};
    return names;
}

QString styleProperty(const QDomElement& element, const QString& name, bool* found)
{
    const QStringList items = element.attribute(QStringLiteral("style")).split(QLatin1Char(';'));
    for (const QString& item : items) {
        const qsizetype colon = item.indexOf(QLatin1Char(':'));
        // A separate found flag keeps a property with an empty value apart from a missing one.
        if (colon > 0 && item.left(colon).trimmed() == name) {
            *found = true;
            return item.mid(colon + 1).trimmed();
        }
    }
    *found = false;
    return QString();
}

void removeStyleProperties(QDomElement& element, const QStringList& names)
{
    // Without this return, a shape that had no style would gain an empty one.
    if (!element.hasAttribute(QStringLiteral("style")))
        return;
    QStringList kept;
    for (const QString& item : element.attribute(QStringLiteral("style")).split(QLatin1Char(';'))) {
        const qsizetype colon = item.indexOf(QLatin1Char(':'));
        // With names {fill, fill-opacity}, "fill:red;opacity:.5" becomes "opacity:.5".
        if (colon > 0 && names.contains(item.left(colon).trimmed()))
            continue;
        if (!item.trimmed().isEmpty())
            kept.append(item);
    }
    element.setAttribute(QStringLiteral("style"), kept.join(QLatin1Char(';')));
}

// The paint that applies to element (its own, else inherited), empty when none is set.
QString effectivePaint(const QDomElement& element, const QString& name)
{
    // The document node converts to a null element, which ends the climb above the root.
    for (QDomElement e = element; !e.isNull(); e = e.parentNode().toElement()) {
        bool found = false;
        QString value = styleProperty(e, name, &found);
        // A style declaration outranks the attribute of the same name, so the attribute counts
        // when style has none.
        if (!found && e.hasAttribute(name)) {
            value = e.attribute(name).trimmed();
            found = true;
        }
        if (found && value != QLatin1String("inherit"))
            return value;
    }
    return QString();
}

void setPaint(QDomElement& shape, const QString& name, const QColor& color)
{
    const QString effective = effectivePaint(shape, name);
    // Gradients and patterns (with or without a fallback colour) are kept.
    if (effective.startsWith(QLatin1String("url("), Qt::CaseInsensitive))
        return;
    const QString opacity = name + QStringLiteral("-opacity");
    // Must precede the attributes below: a declaration left in style would override them.
    removeStyleProperties(shape, {name, opacity});
    // HexRgb drops alpha, so it goes into the opacity attribute: #80ff8000 gives "#ff8000" and
    // 128/255 = 0.501961.
    shape.setAttribute(name, color.name(QColor::HexRgb));
    shape.setAttribute(opacity, QString::number(color.alphaF(), 'g', 6));
}

}  // namespace

// Looks downwards from element; its ancestors are not checked, so start at the root to agree with
// isDrawnShape().
void NQUSvgRecolor::collectShapes(const QDomElement& element, QList<QDomElement>& shapes)
{
    if (hiddenContainers().contains(element.tagName()))
        return;
    if (shapeNames().contains(element.tagName()))
        shapes.append(element);
    for (QDomElement child = element.firstChildElement(); !child.isNull(); child = child.nextSiblingElement())
        collectShapes(child, shapes);
}

bool NQUSvgRecolor::isDrawnShape(const QDomElement& element)
{
    if (!shapeNames().contains(element.tagName()))
        return false;
    for (QDomNode n = element.parentNode(); !n.isNull(); n = n.parentNode()) {
        if (hiddenContainers().contains(n.toElement().tagName()))
            return false;
    }
    return true;
}

bool NQUSvgRecolor::apply(QDomDocument& dom, const NQUSvgImageUtils::ColorMap& colors)
{
    if (colors.isEmpty())
        return false;
    // Without a fallback entry both colours are invalid, and unmatched shapes stay as they are.
    const std::pair<QColor, QColor> fallback = colors.value(QLatin1String(""), {QColor(), QColor()});
    QList<QDomElement> shapes;
    collectShapes(dom.documentElement(), shapes);
    for (QDomElement& shape : shapes) {
        const QByteArray id = shape.attribute(QStringLiteral("id")).toLatin1();
        const auto entry = id.isEmpty() ? colors.constEnd() : colors.constFind(QLatin1String(id));
        // An entry replaces the fallback as a whole: if its stroke is invalid, the fallback's
        // stroke is not used.
        const std::pair<QColor, QColor>& pair = entry != colors.constEnd() ? entry.value() : fallback;
        if (pair.first.isValid())
            setPaint(shape, QStringLiteral("fill"), pair.first);
        if (pair.second.isValid())
            setPaint(shape, QStringLiteral("stroke"), pair.second);
    }
    // True even when no shape was altered.
    return true;
}
