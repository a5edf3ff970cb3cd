// SVG icons to raster images, painter paths and sizes. Qt Svg rasterises; the recolouring is
// a pre-pass over the SVG's XML (the file itself is untouched) and the paths come from our own
// reader of path data and basic shapes. Nothing is cached: every call reads and parses again.
// A failure gives a null image, an empty list or the size (-1, -1); nothing throws or logs.
// Threads: any thread (no shared state); the widgets call it on the GUI thread.
#pragma once

#include <QByteArray>
#include <QColor>
#include <QImage>
#include <QLatin1String>
#include <QList>
#include <QMap>
#include <QPainterPath>
#include <QSize>
#include <QString>

#include <utility>

class NQUSvgImageUtils {
public:
    // Shape id -> (fill, stroke). The empty key holds the colours of every shape without an
    // entry of its own; an invalid colour leaves that paint as it is. A plain or absent paint
    // takes the colour with its alpha; gradients and patterns are never changed.
    using ColorMap = QMap<QLatin1String, std::pair<QColor, QColor>>;

    // At the natural size times scale (each side rounded half away from zero), RGBA8888.
    static QImage renderFile(const QString& path, double scale, const ColorMap& colors, double dpi);
    static QImage renderFile(const QString& path, double scale, const QColor& fill, const QColor& stroke,
                             double dpi);
    static QImage renderFile(const QString& path, double scale, double dpi);
    // At size, the drawing scaled to fit and kept at the top-left corner; a side below 1
    // gives the natural size.
    static QImage renderFile(const QString& path, const QSize& size, const ColorMap& colors, double dpi);
    static QImage renderFile(const QString& path, const QSize& size, const QColor& fill, const QColor& stroke,
                             double dpi);
    static QImage renderFile(const QString& path, const QSize& size, double dpi);

    static QImage renderData(const QByteArray& data, double scale, const ColorMap& colors, double dpi);
    static QImage renderData(const QByteArray& data, double scale, const QColor& fill, const QColor& stroke,
                             double dpi);
    static QImage renderData(const QByteArray& data, double scale, double dpi);
    static QImage renderData(const QByteArray& data, const QSize& size, const ColorMap& colors, double dpi);
    static QImage renderData(const QByteArray& data, const QSize& size, const QColor& fill, const QColor& stroke,
                             double dpi);
    static QImage renderData(const QByteArray& data, const QSize& size, double dpi);

    // One closed path per drawn shape (cubic segments, transforms applied), in pixel
    // coordinates at dpi.
    static QList<QPainterPath> pathsFile(const QString& path, double dpi);
    static QList<QPainterPath> pathsData(const QByteArray& data, double dpi);

    // The natural size at 72 dots per inch: the root's width and height, else its viewBox.
    static QSize defaultSizeFile(const QString& path);
    static QSize defaultSizeData(const QByteArray& data);
};
