// Build tool: renders each SVG drawing of a folder to NAME.png at its own size and to
// NAME@2x.png at twice that size. Usage: style-make-images <source folder> <output folder>
#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QPainter>
#include <QSvgRenderer>

#include <cstdio>

namespace {

bool render(QSvgRenderer& svg, int scale, const QString& path)
{
    QImage image(svg.defaultSize() * scale, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    svg.render(&painter);
    painter.end();
    return image.save(path, "PNG");
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s <source folder> <output folder>\n", argv[0]);
        return 2;
    }
    const QDir source(QString::fromLocal8Bit(argv[1]));
    const QDir output(QString::fromLocal8Bit(argv[2]));
    if (!QDir().mkpath(output.path()))
        return 1;
    const QFileInfoList drawings = source.entryInfoList({QStringLiteral("*.svg")}, QDir::Files, QDir::Name);
    if (drawings.isEmpty()) {
        std::fprintf(stderr, "no drawings in %s\n", argv[1]);
        return 1;
    }
    for (const QFileInfo& drawing : drawings) {
        QSvgRenderer svg(drawing.filePath());
        const QString name = drawing.completeBaseName();
        if (!svg.isValid() || svg.defaultSize().isEmpty() || !render(svg, 1, output.filePath(name + ".png"))
            || !render(svg, 2, output.filePath(name + "@2x.png"))) {
            std::fprintf(stderr, "cannot render %s\n", qPrintable(drawing.filePath()));
            return 1;
        }
    }
    return 0;
}
