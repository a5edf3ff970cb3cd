#include "style/WindowHelperLinux.h"

#include "style/StyleCore.h"
#include "style/svg/SvgImageUtils.h"

#include <QPainterPath>
#include <QRegion>
#include <QVariant>
#include <QWidget>

namespace {
// The value of a property when it has the given type, else nothing.
template <typename T>
std::optional<T> typed(const QWidget* widget, const char* name)
{
    const QVariant value = widget->property(name);
    if (!value.isValid() || value.metaType() != QMetaType::fromType<T>())
        return std::nullopt;
    return value.value<T>();
}
}  // namespace

NQUWindowHelperLinux::NQUWindowHelperLinux(QWidget* widget) : NQUWindowHelperImp(widget), m_widget(widget) {}

void NQUWindowHelperLinux::update()
{
    ++m_updates;
    if (const auto noZoom = typed<bool>(m_widget, "nqss-win-title-nozoom"))
        m_zoomEnabled = !*noZoom;
    if (const auto noFullScreen = typed<bool>(m_widget, "nqss-win-title-nofullscreen"))
        m_fullScreenAuxiliary = *noFullScreen;
    if (!typed<QString>(m_widget, "nqss-win-title-image"))
        return;
    if (!m_imageMade)
        makeTitleImage();
    if (m_titleImage.isNull())
        return;
    m_titleHidden = true;
    if (const auto height = typed<int>(m_widget, "nqss-win-title-height")) {
        const int extra = *height - kStandardTitleHeight;
        if (extra > 0) {
            if (m_accessoryHeight == 0)
                m_accessoryHeight = extra;
            m_titleHeight = kStandardTitleHeight + m_accessoryHeight;
        }
    }
}

void NQUWindowHelperLinux::makeTitleImage()
{
    const QString name = m_widget->property("nqss-win-title-image").toString();
    const auto resolved = NQUStyleCore::instance()->resolveImageURI(
        m_widget, name, QString(), NQUStyleCore::ImgMode(NQUStyleCore::imgAuto | NQUStyleCore::imgMeasure));
    if (resolved.uri.isEmpty())
        return;
    m_imageMade = true;
    const double ratio = m_widget->devicePixelRatioF();
    QImage image;
    if (resolved.kind & 0x07)
        image.load(resolved.uri);
    else
        image = NQUSvgImageUtils::renderFile(resolved.uri, ratio, 72.0);
    if (image.isNull())
        return;
    image.setDevicePixelRatio(ratio);
    m_titleImage = image;
    m_titleImageSize = resolved.size;
}

void NQUWindowHelperLinux::setMask(QWidget* widget, void* path)
{
    if (!path) {
        widget->clearMask();
        return;
    }
    const QPainterPath& outline = *static_cast<const QPainterPath*>(path);
    widget->setMask(QRegion(outline.toFillPolygon().toPolygon(), Qt::WindingFill));
}
