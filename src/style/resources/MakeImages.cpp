// Build tool: renders each SVG drawing of a folder to NAME.png at its own size and to
// NAME@2x.png at twice that size. Usage: style-make-images <source folder> <output folder>
// With --icon it renders one drawing as an icon theme's bitmaps, <output>/<N>x<N>/apps/NAME.png
// for each size N: style-make-images --icon <drawing> <output folder> <size>...
#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QPainter>
#include <QSvgRenderer>

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

bool render(QSvgRenderer& svg, const QSize& size, const QString& path)
{
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    svg.render(&painter);
    painter.end();
    return image.save(path, "PNG");
}

int renderIcon(int argc, char** argv)
{
    QSvgRenderer svg(QString::fromLocal8Bit(argv[2]));
    const QDir output(QString::fromLocal8Bit(argv[3]));
    const QString name = QFileInfo(QString::fromLocal8Bit(argv[2])).completeBaseName();
    if (!svg.isValid()) {
        std::fprintf(stderr, "cannot read %s\n", argv[2]);
        return 1;
    }
    for (int i = 4; i < argc; ++i) {
        const int size = std::atoi(argv[i]);
        const QString folder = QStringLiteral("%1x%1/apps").arg(size);
        if (size <= 0 || !output.mkpath(folder) || !render(svg, QSize(size, size), output.filePath(folder + '/' + name + ".png"))) {
            std::fprintf(stderr, "cannot render %s at %s\n", argv[2], argv[i]);
            return 1;
        }
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc >= 5 && std::strcmp(argv[1], "--icon") == 0)
        return renderIcon(argc, argv);
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s <source folder> <output folder>\n"
                             "       %s --icon <drawing> <output folder> <size>...\n", argv[0], argv[0]);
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
        if (!svg.isValid() || svg.defaultSize().isEmpty() || !render(svg, svg.defaultSize(), output.filePath(name + ".png"))
            || !render(svg, svg.defaultSize() * 2, output.filePath(name + "@2x.png"))) {
            std::fprintf(stderr, "cannot render %s\n", qPrintable(drawing.filePath()));
            return 1;
        }
    }
    return 0;
}
