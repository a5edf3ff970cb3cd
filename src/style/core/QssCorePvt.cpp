#include "style/core/QssCorePvt.h"

#include "style/appearance/AppearanceObserver.h"
#include "style/svg/SvgImageUtils.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <QStyle>
#include <QStyleFactory>
#include <QTextStream>
#include <QWidget>

#include <cmath>
#include <stdexcept>

bool NQUStyleCore::isOutlineImage(const QString& suffix)
{
    return suffix.toLower() == QLatin1String("svg");
}

using Core = NQUStyleCore::QssCorePvt;
using namespace NQUQss;

namespace {

// Include names reach a directory name filter: separators, parent steps and wildcards would
// let a sheet read files outside the search directories or pick one at random.
bool safeIncludeName(const QString& name)
{
    for (const char* bad : {"/", "\\", "..", "*", "?", "["})
        if (name.contains(QLatin1String(bad)))
            return false;
    return true;
}

bool hasWildcard(const QString& text)
{
    return text.contains(QLatin1Char('*')) || text.contains(QLatin1Char('?')) || text.contains(QLatin1Char('['));
}

// The text of the first regular file in directory matching fileName (any case); null when
// there is none or it cannot be read.
QString readFirstMatch(const QString& directory, const QString& fileName, bool* opened = nullptr)
{
    if (opened)
        *opened = false;
    const QFileInfoList found = QDir(directory).entryInfoList({fileName}, QDir::Files, QDir::NoSort);
    if (found.isEmpty())
        return {};
    QFile file(found.first().canonicalFilePath());
    if (!file.open(QIODevice::ReadOnly))
        return {};
    if (opened)
        *opened = true;
    return QString::fromUtf8(file.readAll());
}

}  // namespace

Core::QssCorePvt() : features(NQUStyle::featAll), scaleFactor(1.0), diagnostics(nullptr)
{
    functions.insert(QStringLiteral("url"), &Core::urlFunctionProcessor);
    functions.insert(QStringLiteral("hasInclude"), &Core::hasIncludeFunctionProcessor);
    functions.insert(QStringLiteral("images"), &Core::imagesFunctionProcessor);
    functions.insert(QStringLiteral("qtColor"), &Core::qtColorFunctionProcessor);
    functions.insert(QStringLiteral("osColor"), &Core::osColorFunctionProcessor);
    functions.insert(QStringLiteral("paletteColor"), &Core::paletteColorFunctionProcessor);
    functions.insert(QStringLiteral("qtFont"), &Core::qtFontFunctionProcessor);
    functions.insert(QStringLiteral("size"), &Core::sizeFunctionProcessor);
}

Core::~QssCorePvt()
{
    for (const auto& entry : std::as_const(baseStyles))
        delete entry.first;
}

NQUAppearanceObserver* Core::observer() const
{
    return appearance ? appearance : NQUAppearanceObserver::instance();
}

void Core::write(const QString& text)
{
    if (diagnostics)
        *diagnostics << text << Qt::endl;
}

void Core::warn(const QString& file, const QString& message)
{
    if (diagnostics)
        write(diagnose(sheets, fail(file, message.toUtf8().constData())));
}

FeedbackHandler Core::printer()
{
    if (!diagnostics)
        return {};
    return [this](const QString& text) { write(text); };
}

Value Core::functionResolver(const QString& name, Arguments& arguments, QWidget* widget)
{
    const auto it = functions.constFind(name);
    if (it == functions.cend())
        return {_entity::none, false};
    return (this->*it.value())(arguments, widget);
}

FunctionResolver Core::functionCallback(QWidget* widget)
{
    return [this, widget](const QString& name, Arguments& arguments) {
        return functionResolver(name, arguments, widget);
    };
}

std::pair<QStyle*, QPalette> Core::baseStyle(const QString& key)
{
    const auto it = baseStyles.constFind(key);
    if (it != baseStyles.cend())
        return it.value();
    if (key != QLatin1String("native")) {
        if (QStyle* style = QStyleFactory::create(key)) {
            QPalette palette = style->standardPalette();
            markDirty(palette);
            baseStyles.insert(key, {style, palette});
            return {style, palette};
        }
    }
    return {nullptr, QPalette()};
}

void Core::markDirty(QPalette& palette)
{
    palette.setResolveMask(~QPalette::ResolveMask(0));
}

void Core::clear()
{
    sheets.clear();
    globals.clear();
    qssPaths.clear();
    imagePaths.clear();
}

// ---- includes

std::pair<NodeList, bool> Core::includeResolver(const QString& name, int depth)
{
    const QString fileName = name + QStringLiteral(".qss.i");
    const auto cached = sheets.constFind(fileName);
    if (cached != sheets.cend())
        return {cached->second, true};
    if (!safeIncludeName(name))
        return {{}, false};
    QString text;
    bool opened = false;
    for (qsizetype i = qssPaths.size() - 1; i >= 0 && !opened; --i)
        text = readFirstMatch(qssPaths.at(i), fileName, &opened);
    if (!opened)
        return {{}, false};
    if (depth >= 16)
        return {fail(fileName, "include nesting depth exceeded"), true};
    const QByteArray location = fileName.toUtf8();
    NodeList nodes = parse(text, includeCallback(depth + 1), location.constData());
    sheets.insert(fileName, {text, nodes});
    return {nodes, true};
}

IncludeResolver Core::includeCallback(int depth)
{
    return [this, depth](const QString& name) { return includeResolver(name, depth); };
}

// ---- images

Core::ImageURI Core::resolveImageURI(const QWidget* widget, const QString& name, const QString& extension, int mode)
{
    ImageURI result;
    const int resolution = mode & imgResolutionMask;
    const bool exact = mode & imgExact;
    const bool aware = mode & imgResolutionAware;

    const QFileInfo absolute(name);
    if (absolute.isAbsolute() && absolute.isFile()) {
        result.path = name;
        result.kind = isOutlineImage(absolute.suffix()) ? 0x88 : 0x89;
    } else {
        QStringList patterns;
        if (exact) {
            if (extension.isEmpty())
                throw std::runtime_error("no file ext given for exact mode");
            if (!aware || resolution == 1)
                patterns << name + QLatin1Char('.') + extension;
            else if (resolution == 2)
                patterns << name + QStringLiteral("@2x.") + extension;
            else
                throw std::runtime_error("wrong image mode");
        } else {
            if (!aware)
                throw std::runtime_error("wrong image mode");
            const QString ext = extension.isEmpty() ? QStringLiteral(".*") : QLatin1Char('.') + extension;
            if (resolution == 0)
                patterns << name + ext << name + QStringLiteral("@2x") + ext;
            else if (resolution == 1)
                patterns << name + ext;
            else if (resolution == 2)
                patterns << name + QStringLiteral("@2x") + ext;
            else
                throw std::runtime_error("wrong image mode");
        }
        // Names reach the directory filter: wildcards would pick an arbitrary file.
        if (hasWildcard(name) || hasWildcard(extension))
            throw std::runtime_error("unable to resolve resource URI");

        const QString key = patterns.join(QLatin1Char('|'));
        auto it = imageCache.constFind(key);
        if (it == imageCache.cend()) {
            for (qsizetype i = imagePaths.size() - 1; i >= 0; --i) {
                const QStringList found = QDir(imagePaths.at(i)).entryList(patterns, QDir::Files, QDir::NoSort);
                if (found.isEmpty())
                    continue;
                ImageCacheEntry entry;
                entry.directory = imagePaths.at(i);
                const qsizetype dot = found.first().lastIndexOf(QLatin1Char('.'));
                if (dot >= 0)
                    entry.suffix = found.first().mid(dot + 1);
                const QString doubleName = name + QStringLiteral("@2x.") + entry.suffix;
                for (const QString& file : found)
                    entry.hasDouble |= file.compare(doubleName, Qt::CaseInsensitive) == 0;
                it = imageCache.insert(key, entry);
                break;
            }
            if (it == imageCache.cend())
                throw std::runtime_error("unable to resolve resource URI");
        }
        const ImageCacheEntry& entry = it.value();
        if (exact) {
            result.path = entry.directory + patterns.first();
            result.kind = isOutlineImage(extension) ? 8 : resolution + 8;
        } else {
            result.path = entry.directory + name;
            if (isOutlineImage(entry.suffix)) {
                result.kind = 8;
            } else {
                bool useDouble = resolution == 2;
                if (resolution == 0 && widget && widget->devicePixelRatioF() != 1.0)
                    useDouble = entry.hasDouble;
                if (useDouble)
                    result.path += QStringLiteral("@2x");
                result.kind = useDouble ? 10 : 9;
            }
            if (!extension.isEmpty())
                result.path += QLatin1Char('.') + extension;
            else if (!entry.suffix.isEmpty())
                result.path += QLatin1Char('.') + entry.suffix;
        }
    }

    const QString filePath = result.path;
    if (mode & imgEscapeAt)
        result.path.replace(QLatin1Char('@'), QStringLiteral("\\@"));
    if (mode & imgMeasure) {
        if (result.kind & 7) {
            QSize size = QImageReader(filePath).size();
            if ((result.kind & 7) == 2 && size.isValid())
                size = QSize((size.width() + 1) / 2, (size.height() + 1) / 2);
            result.size = size.isValid() ? size : QSize(-1, -1);
        } else {
            result.size = NQUSvgImageUtils::defaultSizeFile(filePath);
        }
    }
    return result;
}
