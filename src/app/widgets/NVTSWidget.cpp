/*
 * Collects stateless helpers that act on the widget, layout or object passed in; a null target
 * makes a call do nothing. The property setters read the stored dynamic property first and write
 * only on a difference, so their true result means that a style depending on the key needs
 * refreshing. Both pixmap helpers find their file through imagePath.
 */
#include "app/widgets/NVTSWidget.h"

#include "qt-core/Components/NVQTRetinaSupport.h"
#include "style/svg/SvgImageUtils.h"

#include <QCursor>
#include <QEvent>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QIcon>
#include <QLabel>
#include <QLayout>
#include <QPixmap>
#include <QSet>
#include <QVariant>

#include <cmath>

namespace {
QString imagePath(const QString& name)
{
    return QString::fromStdString(NVQTRetinaSupport::GetNormalImageStr(name.toStdString(), ":/images", "svg"));
}
}  // namespace

void NVTSWidget::setPixmapOnLabel(QLabel* label, const QString& imageName, const QSize& size, const QColor& color)
{
    if (!label)
        return;
    // Renders in device pixels to stay sharp: a 16 x 16 size at ratio 1.5 becomes a 24 x 24 image.
    // Setting the same ratio on the image below makes the label lay it out as 16 x 16 again.
    const double r = label->devicePixelRatioF();
    const QSize pixels(int(std::round(size.width() * r)), int(std::round(size.height() * r)));
    QImage image = NQUSvgImageUtils::renderFile(imagePath(imageName), pixels, color, QColor(), 72.0);
    image.setDevicePixelRatio(r);
    label->setPixmap(QPixmap::fromImage(image));
}

void NVTSWidget::setPixmapOnLabelPreservingColor(QLabel* label, const QString& imageName, const QSize& size)
{
    if (!label)
        return;
    const QIcon icon(imagePath(imageName));
    const QPixmap pixmap = icon.pixmap(size, label->devicePixelRatioF(), QIcon::Normal, QIcon::Off);
    // Unlike setPixmapOnLabel, this also pins the label itself to the requested size.
    label->setFixedSize(size);
    label->setPixmap(pixmap);
}

bool NVTSWidget::setColorForPropertyKey(QObject* object, const QColor& color, const char* key)
{
    if (!object)
        return false;
    // An invalid QVariant means that the key has not been set, which is different from holding a
    // default value.
    const QVariant stored = object->property(key);
    if (!stored.isValid()) {
        if (!color.isValid())
            return false;
        object->setProperty(key, color);
        return true;
    }
    // An invalid colour stands for "no colour": it removes the property, which counts as a change
    // only because one was stored.
    if (!color.isValid()) {
        object->setProperty(key, QVariant());
        return true;
    }
    if (stored.value<QColor>().name() == color.name())
        return false;
    object->setProperty(key, color);
    return true;
}

bool NVTSWidget::setStringForPropertyKey(QObject* object, const QString& value, const char* key)
{
    if (!object)
        return false;
    const QVariant stored = object->property(key);
    if (stored.isValid()) {
        // An empty string removes the property, so a style selector that tests for the key no
        // longer finds it.
        if (value.isEmpty()) {
            object->setProperty(key, QVariant());
            return true;
        }
        if (stored.toString() == value)
            return false;
    } else if (value.isEmpty()) {
        return false;
    }
    object->setProperty(key, value);
    return true;
}

bool NVTSWidget::setBooleanForPropertyKey(QObject* object, bool value, const char* key)
{
    if (!object)
        return false;
    const QVariant stored = object->property(key);
    // A missing property is not the same as false: the first call with false stores it and returns
    // true, and a second one returns false.
    if (stored.isValid() && stored.toBool() == value)
        return false;
    object->setProperty(key, value);
    return true;
}

bool NVTSWidget::setIntegerForPropertyKey(QObject* object, int value, const char* key)
{
    if (!object)
        return false;
    const QVariant stored = object->property(key);
    // As with booleans, a first 0 is stored and reported as a change.
    if (stored.isValid() && stored.toInt() == value)
        return false;
    object->setProperty(key, value);
    return true;
}

void NVTSWidget::setRetainSizeWhenHiddenOfWidget(QWidget* widget)
{
    if (!widget)
        return;
    QSizePolicy policy = widget->sizePolicy();
    policy.setRetainSizeWhenHidden(true);
    widget->setSizePolicy(policy);
}

void NVTSWidget::hideWidgetWithRetainedSize(QWidget* widget)
{
    if (!widget)
        return;
    // Done before hiding, so that the layout keeps the space from the moment the widget
    // disappears.
    setRetainSizeWhenHiddenOfWidget(widget);
    widget->hide();
}

QPoint NVTSWidget::getRelativePosition(const QWidget* from, const QWidget* to)
{
    if (!from || !to)
        return {};
    // Going through global coordinates works even for widgets in different windows: origins at
    // (100, 50) and (130, 90) give (30, 40).
    return to->mapToGlobal(QPoint()) - from->mapToGlobal(QPoint());
}

void NVTSWidget::showOrHidePointingHandCursor(QWidget* widget, QEvent* event)
{
    if (!widget || !event)
        return;
    // Leaving sets an explicit arrow instead of unsetting the cursor, so the widget does not take
    // over its parent's cursor afterwards.
    if (event->type() == QEvent::Enter)
        widget->setCursor(Qt::PointingHandCursor);
    else if (event->type() == QEvent::Leave)
        widget->setCursor(Qt::ArrowCursor);
}

QString NVTSWidget::elidedText(const QString& text, const QFont& font, int width, QRect* boundingRect)
{
    const QFontMetrics metrics(font);
    const QString elided = metrics.elidedText(text, Qt::ElideRight, width);
    // Measures the shortened text, not the one passed in.
    if (boundingRect)
        *boundingRect = metrics.boundingRect(elided);
    return elided;
}

void NVTSWidget::deleteAllContentsFromLayout(QLayout* layout)
{
    if (!layout)
        return;
    while (layout->count() > 0) {
        // takeAt() hands the item to the caller, and deleting an item does not delete its widget,
        // hence the two deletes. widget() is null for a spacer, which delete accepts. The widgets
        // die at once, so this must not be called from a handler of one of them.
        QLayoutItem* item = layout->takeAt(0);
        delete item->widget();
        delete item;
    }
}

bool NVTSWidget::controlKeyPressed()
{
    // On macOS, Qt by default reports the Command key as ControlModifier.
    return QGuiApplication::keyboardModifiers().testFlag(Qt::ControlModifier);
}

void NVTSWidget::disableAllChildrenExcept(QWidget* parent, const QList<QWidget*>& exceptions)
{
    if (!parent)
        return;
    QSet<QWidget*> kept;
    for (QWidget* exception : exceptions) {
        if (!exception)
            continue;
        kept.insert(exception);
        // Qt disables the children of a disabled widget with it, so the widgets between an
        // exception and parent must stay enabled too. For parent > panel > row > button with
        // button excepted, row and panel are kept as well.
        for (QObject* up = exception->parent(); up && up != parent; up = up->parent()) {
            QWidget* widget = qobject_cast<QWidget*>(up);
            if (!widget)
                break;
            kept.insert(widget);
        }
    }
    // The search is recursive, and each widget found is disabled explicitly, so enabling parent
    // later does not bring them back; each needs its own setEnabled(true).
    for (QWidget* child : parent->findChildren<QWidget*>())
        if (!kept.contains(child))
            child->setEnabled(false);
}
