// Collection of the widget sheets and their application to a widget.
#include "style/core/QssCorePvt.h"

#include <QAbstractSlider>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMetaObject>
#include <QProgressBar>
#include <QStyle>
#include <QTextStream>
#include <QWidget>

using Core = NQUStyleCore::QssCorePvt;
using namespace NQUQss;

namespace {

bool textOf(const NQUQss::VariableMap& pool, const char* name, QString& text)
{
    const auto it = pool.constFind(QLatin1String(name));
    if (it == pool.cend())
        return false;
    const quint32 kind = quint32(it->first) & kEntityKindMask;
    if ((kind != id && kind != lit && kind != blob) || it->second.typeId() != QMetaType::QString)
        return false;
    text = it->second.toString();
    return true;
}

}  // namespace

void Core::collectStyleSheets()
{
    for (qsizetype i = qssPaths.size() - 1; i >= 0; --i) {
        const QFileInfoList files = QDir(qssPaths.at(i)).entryInfoList({QStringLiteral("*.qss")}, QDir::Files, QDir::NoSort);
        for (const QFileInfo& info : files) {
            const QString name = info.fileName();
            if (sheets.contains(name))
                continue;
            QFile file(info.canonicalFilePath());
            if (!file.open(QIODevice::ReadOnly))
                continue;
            const QString text = QString::fromUtf8(file.readAll());
            if (text.isEmpty())
                continue;
            const QByteArray location = name.toUtf8();
            const NodeList nodes = parse(text, includeCallback(0), location.constData());
            if (failed(nodes, true)) {
                if (diagnostics)
                    *diagnostics << diagnose(sheets, text, nodes) << Qt::flush;
                continue;
            }
            sheets.insert(name, {text, nodes});
        }
    }
}

bool Core::applyQss(QWidget* widget)
{
    const QMetaObject* meta = widget ? widget->metaObject() : nullptr;
    if (!meta)
        return false;
    const QString className = QString::fromLatin1(meta->className());
    QString baseName = className;
    const QVariant override = widget->property("nqss-override");
    if (override.typeId() == QMetaType::QString)
        baseName = override.toString();
    const QString firstFile = baseName + QStringLiteral(".qss");

    VariableMap seed;
    seed.insert(QStringLiteral("QT_CLASSNAME"), {_entity(id | kEntityReadOnly), className});
    if (auto* slider = qobject_cast<QAbstractSlider*>(widget))
        seed.insert(QStringLiteral("QT_APPEARANCE_INVERTED"), {_entity(num | kEntityReadOnly), slider->invertedAppearance() ? 1 : 0});
    else if (auto* bar = qobject_cast<QProgressBar*>(widget))
        seed.insert(QStringLiteral("QT_APPEARANCE_INVERTED"), {_entity(num | kEntityReadOnly), bar->invertedAppearance() ? 1 : 0});

    NodeList rules;
    QString styleKey, styleFile, paletteKey, paletteFile;
    bool hasStyle = false, hasPalette = false;
    qint64 dumpBits = 0;
    const QMetaObject* currentClass = meta;
    QString currentName = baseName;

    for (;;) {
        const QString fileName = currentName + QStringLiteral(".qss");
        const auto sheet = sheets.constFind(fileName);
        if (sheet == sheets.cend())
            return false;
        VariableMap pool = seed;
        pool.insert(QStringLiteral("QT_FILENAME"), {_entity(lit | kEntityReadOnly), fileName});
        const NodeList result = preflight(sheet->second, pool, variableCallback(widget), functionCallback(widget), printer(), false);
        if (failed(result, false)) {
            if (diagnostics)
                *diagnostics << diagnose(sheets, result) << Qt::flush;
            return false;
        }
        rules = result + rules;

        const auto dumpIt = pool.constFind(QStringLiteral(".dump"));
        if (dumpIt != pool.cend()) {
            bool ok = false;
            const qint64 bits = variableIntegral(dumpIt.value(), &ok);
            if (ok) {
                dumpBits |= bits & ~qint64(0x22);
                if (bits & 0x22)
                    dumpVariablesPool(pool, bits & 0x02);
            }
        }
        if (!hasStyle && textOf(pool, ".style", styleKey)) {
            hasStyle = true;
            styleFile = fileName;
        }
        if (!hasPalette && textOf(pool, ".palette", paletteKey)) {
            hasPalette = true;
            paletteFile = fileName;
        }

        if (!pool.contains(QStringLiteral(".merge")))
            break;
        QString merge;
        // After the two warnings below the chain ends and what was gathered is applied.
        if (!textOf(pool, ".merge", merge)) {
            warn(fileName, QStringLiteral("WARNING: no sane merge QSS from '%1' for '%2'").arg(fileName, className));
            break;
        }
        if (merge == QLatin1String(currentClass->className())) {
            warn(fileName, QStringLiteral("WARNING: attempt to merge QSS to itself from '%1' for '%2'").arg(fileName, className));
            break;
        }
        const QMetaObject* next = currentClass->superClass();
        if (!merge.isEmpty())
            while (next && merge != QLatin1String(next->className()))
                next = next->superClass();
        if (!next) {
            warn(fileName, QStringLiteral("WARNING: no merge QSS '%1.qss' for '%2' found").arg(merge, className));
            break;
        }
        currentClass = next;
        currentName = QString::fromLatin1(next->className());
    }

    if (dumpBits & 0x44)
        dumpVariablesPool(globals, dumpBits & 0x04);
    if ((dumpBits & 0x88) && diagnostics) {
        for (const QByteArray& property : widget->dynamicPropertyNames()) {
            if (!property.startsWith("nqss-var-"))
                continue;
            const QString name = QString::fromLatin1(property.mid(9));
            Value variable;
            if (propertyResolver(widget, QString::fromLatin1(property), variable))
                write(dump(name, variable, dumpBits & 0x08));
        }
    }

    if (hasStyle) {
        if (QStyle* style = baseStyle(styleKey).first)
            widget->setStyle(style);
        else
            warn(styleFile, QStringLiteral("WARNING: unable to override base style with '%1' built-in style key").arg(styleKey));
    }
    if (hasPalette) {
        const auto base = baseStyle(paletteKey);
        if (base.first)
            widget->setPalette(base.second);
        else
            warn(paletteFile,
                 QStringLiteral("WARNING: unable to override palette with one from base style with '%1' built-in style key").arg(paletteKey));
    }

    if (rules.isEmpty()) {
        widget->setStyleSheet(QString());
    } else {
        const QString text = dump(rules, false);
        if (text.isEmpty()) {
            warn(firstFile, QStringLiteral("WARNING: generated empty QSS from '%1' for '%2'").arg(firstFile, className));
        } else {
            if ((dumpBits & 0x100) && diagnostics)
                *diagnostics << text << Qt::endl;
            widget->setStyleSheet(text);
        }
    }
    return true;
}
