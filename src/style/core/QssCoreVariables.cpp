// The global pool and the definition files, widget variables and the typed lookups.
#include "style/core/QssCorePvt.h"

#include "style/QssParse.h"
#include "style/appearance/AppearanceObserver.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTextStream>
#include <QWidget>

#include <cmath>

using Core = NQUStyleCore::QssCorePvt;
using namespace NQUQss;

namespace {

const char kVarPrefix[] = "nqss-var-";

bool isIntegerType(int type)
{
    switch (type) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Long:
    case QMetaType::Short:
    case QMetaType::ULong:
    case QMetaType::UShort:
        return true;
    default:
        return false;
    }
}

bool isRealType(int type)
{
    return type == QMetaType::Double || type == QMetaType::Float;
}

// The number of a kind 5 or 6 value (after reading text as a constant); false otherwise.
bool numberOf(const Value& variable, QVariant& number)
{
    Value v = variable;
    const quint32 kind = kindOf(v);
    if (kind == lit || kind == blob) {
        if (v.second.typeId() != QMetaType::QString)
            return false;
        v = parse_const(v.second.toString());
    }
    switch (kindOf(v)) {
    case num:
        number = v.second;
        return true;
    case len: {
        const QVariantList list = v.second.toList();
        if (v.second.typeId() != QMetaType::QVariantList || list.size() != 2)
            return false;
        number = list.first();
        return true;
    }
    default:
        return false;
    }
}

}  // namespace

// ---- global pool

void Core::rebuildGlobalVariables(bool coldStart)
{
    globals.clear();
    const auto builtin = [this](const char* name, int value) {
        globals.insert(QLatin1String(name), {_entity(num | kEntityReadOnly), value});
    };
    builtin("QT_VERSION", QT_VERSION_MAJOR * 1000000 + QT_VERSION_MINOR * 1000 + QT_VERSION_PATCH);
    builtin("QT_OS_MAC", 1);
    builtin("QT_OS_WIN", 0);
    builtin("QT_EFFECT_HOVER", (features & NQUStyle::overEnableMacOSHover) ? 1 : 0);
    builtin("OS_THEME_DARK",
            observer()->osInterfaceTheme(NQUStyle::scopeApplication) == NQUStyle::themeDark ? 1 : 0);
    builtin("QT_COLD_START", coldStart ? 1 : 0);

    for (qsizetype i = qssPaths.size() - 1; i >= 0; --i)
        importGlobalVariables(qssPaths.at(i), QStringLiteral("global.qss.def"), globals);

    const auto dumpIt = globals.constFind(QStringLiteral(".dump"));
    if (dumpIt != globals.cend()) {
        bool ok = false;
        const qint64 bits = variableIntegral(dumpIt.value(), &ok);
        if (ok && (bits & 0x44))
            dumpVariablesPool(globals, bits & 0x04);
        globals.remove(QStringLiteral(".dump"));
    }
}

void Core::importGlobalVariables(const QString& directory, const QString& fileName, VariableMap& pool)
{
    const QFileInfoList found = QDir(directory).entryInfoList({fileName}, QDir::Files, QDir::NoSort);
    if (found.isEmpty())
        return;
    QFile file(found.first().canonicalFilePath());
    if (!file.open(QIODevice::ReadOnly))
        return;
    const QString text = QString::fromUtf8(file.readAll());
    if (text.isEmpty())
        return;
    const QString name = found.first().fileName();
    const QByteArray location = name.toUtf8();
    const NodeList nodes = parse(text, includeCallback(0), location.constData());
    if (failed(nodes, true)) {
        if (diagnostics)
            *diagnostics << diagnose(sheets, text, nodes) << Qt::flush;
        return;
    }
    const NodeList rules = preflight(nodes, pool, variableCallback(nullptr), functionCallback(nullptr), printer(), true);
    if (!rules.isEmpty()) {
        if (diagnostics) {
            const NodeList error = failed(rules, false) ? rules : fail(name, "global definition file must have no rules");
            *diagnostics << diagnose(sheets, text, error) << Qt::flush;
        }
        return;
    }
    postflightRWVariables(pool);
}

void Core::postflightRWVariables(VariableMap& pool)
{
    for (auto it = pool.begin(); it != pool.end(); ++it)
        it->first = _entity(quint32(it->first) | kEntityReadOnly);
}

void Core::dumpVariablesPool(const VariableMap& pool, bool withKinds)
{
    if (!diagnostics)
        return;
    // QMap keeps its keys in ascending code-unit order already.
    for (auto it = pool.cbegin(); it != pool.cend(); ++it) {
        if (it.key().startsWith(QLatin1Char('.')))
            continue;
        write(dump(it.key(), it.value(), withKinds));
    }
}

bool Core::hasGlobalVariable(const QString& name) const
{
    return globals.contains(name);
}

// ---- widget variables and the resolver

bool Core::propertyResolver(const QWidget* widget, const QString& property, Value& variable)
{
    if (!widget)
        return false;
    const QVariant value = widget->property(property.toLatin1().constData());
    if (!value.isValid())
        return false;
    const int type = value.typeId();
    const auto ro = [](_entity kind) { return _entity(quint32(kind) | kEntityReadOnly); };
    if (type == QMetaType::Bool)
        variable = {ro(num), value.toBool() ? 1 : 0};
    else if (isIntegerType(type) || isRealType(type))
        variable = {ro(num), value};
    else if (type == QMetaType::QString)
        variable = {ro(lit), value};
    else if (type == QMetaType::QByteArray)
        variable = {ro(blob), value};
    else if (type == QMetaType::QFont)
        variable = {ro(font), value};
    else if (type == QMetaType::QColor)
        variable = {ro(hexcolor), value.value<QColor>().name().mid(1)};
    else
        return false;
    return true;
}

bool Core::variableResolver(const QString& name, Value& variable, const QWidget* widget) const
{
    if (widget && propertyResolver(widget, QLatin1String(kVarPrefix) + name, variable))
        return true;
    const auto it = globals.constFind(name);
    if (it == globals.cend())
        return false;
    variable = it.value();
    return true;
}

VariableResolver Core::variableCallback(const QWidget* widget) const
{
    return [this, widget](const QString& name, Value& variable) { return variableResolver(name, variable, widget); };
}

// ---- conversions

qint64 Core::variableIntegral(const Value& variable, bool* ok)
{
    *ok = false;
    QVariant number;
    if (!numberOf(variable, number))
        return 0;
    const int type = number.typeId();
    if (isIntegerType(type))
        return number.toLongLong(ok);
    if (isRealType(type)) {
        const double real = number.toDouble();
        if (!std::isfinite(real) || std::fabs(real) > 9.2e18)
            return 0;
        *ok = true;
        return qint64(std::nearbyint(real));  // default rounding: halves to even
    }
    return 0;
}

double Core::variableReal(const Value& variable, bool* ok)
{
    *ok = false;
    QVariant number;
    if (!numberOf(variable, number))
        return 0.0;
    const int type = number.typeId();
    if (isIntegerType(type) || isRealType(type))
        return number.toDouble(ok);
    return 0.0;
}

QString Core::variableString(const Value& variable, bool* ok)
{
    const quint32 kind = kindOf(variable);
    *ok = (kind == id || kind == lit || kind == blob) && variable.second.typeId() == QMetaType::QString;
    return *ok ? variable.second.toString() : QString();
}

QColor Core::variableColor(const Value& variable, bool* ok)
{
    QColor color;
    const quint32 kind = kindOf(variable);
    if (kind == hexcolor) {
        color = QColor::fromString(QLatin1Char('#') + variable.second.toString());
    } else if ((kind == lit || kind == blob) && variable.second.typeId() == QMetaType::QString) {
        const QString text = variable.second.toString();
        const Value parsed = parse_const(text);
        if (kindOf(parsed) == hexcolor) {
            color = QColor::fromString(QLatin1Char('#') + parsed.second.toString());
        } else {
            const QString hex = NQUQssParse::rgbFn2HexColor(text);
            if (!hex.isEmpty())
                color = QColor::fromString(hex);
        }
    }
    *ok = color.isValid();
    return color;
}

QFont Core::variableFont(const Value& variable, bool* ok)
{
    const quint32 kind = kindOf(variable);
    if ((kind == lit || kind == blob) && variable.second.typeId() == QMetaType::QString)
        return NQUQssParse::fontShorthand(variable.second, ok);
    if (kind == font) {
        *ok = true;
        return variable.second.value<QFont>();
    }
    *ok = false;
    return QFont();
}

namespace {

template <typename T, typename Convert>
T lookup(const NQUQss::VariableMap& globals, const QWidget* widget, const QString& name, bool* ok, Convert convert)
{
    bool found = false;
    Value variable;
    if (widget && Core::propertyResolver(widget, QLatin1String(kVarPrefix) + name, variable)) {
        T value = convert(variable, &found);
        if (found) {
            if (ok)
                *ok = true;
            return value;
        }
    }
    const auto it = globals.constFind(name);
    if (it != globals.cend()) {
        T value = convert(it.value(), &found);
        if (ok)
            *ok = found;
        return value;
    }
    if (ok)
        *ok = false;
    return T();
}

}  // namespace

qint64 Core::variableIntegral(const QWidget* widget, const QString& name, bool* ok) const
{
    return lookup<qint64>(globals, widget, name, ok, [](const Value& v, bool* f) { return variableIntegral(v, f); });
}

double Core::variableReal(const QWidget* widget, const QString& name, bool* ok) const
{
    return lookup<double>(globals, widget, name, ok, [](const Value& v, bool* f) { return variableReal(v, f); });
}

QString Core::variableString(const QWidget* widget, const QString& name, bool* ok) const
{
    return lookup<QString>(globals, widget, name, ok, [](const Value& v, bool* f) { return variableString(v, f); });
}

QColor Core::variableColor(const QWidget* widget, const QString& name, bool* ok) const
{
    return lookup<QColor>(globals, widget, name, ok, [](const Value& v, bool* f) { return variableColor(v, f); });
}

QFont Core::variableFont(const QWidget* widget, const QString& name, bool* ok) const
{
    return lookup<QFont>(globals, widget, name, ok, [](const Value& v, bool* f) { return variableFont(v, f); });
}
