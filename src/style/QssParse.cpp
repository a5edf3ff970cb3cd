#include "style/QssParse.h"

#include "style/qss/Qss.h"

#include <QMetaEnum>
#include <QRegularExpression>

#include <stdexcept>

namespace {

using NQUQss::_grammar;
using NQUQss::Node;
using NQUQss::NodeList;

// Every reason below ends the function with its empty result; the texts name the cause for
// whoever steps through a failure.
[[noreturn]] void reject(const char* reason)
{
    throw std::runtime_error(reason);
}

NodeList tokens(const QString& text)
{
    NodeList nodes = NQUQss::parse_consts_sequence(text);
    if (NQUQss::failed(nodes, false))
        reject("unreadable value");
    return nodes;
}

// A call value: the two-item list (name, arguments) whose name is one of names.
bool isCall(const QVariant& value, QStringList names, QString* name, QString* arguments)
{
    if (value.typeId() != QMetaType::QStringList)
        return false;
    const QStringList list = value.toStringList();
    if (list.size() != 2 || !names.contains(list[0]))
        return false;
    *name = list[0];
    *arguments = list[1];
    return true;
}

bool isChar(const Node& node, QChar ch)
{
    return node->id == _grammar::CH && static_cast<const NQUQss::_grammar_ch&>(*node).ch == ch;
}

const NQUQss::_grammar_num& num(const Node& node)
{
    return static_cast<const NQUQss::_grammar_num&>(*node);
}

QString blobText(const Node& node)
{
    return static_cast<const NQUQss::_grammar_blob&>(*node).text;
}

QColor hexColor(const Node& node)
{
    return QColor::fromString(QString(QLatin1Char('#') + blobText(node)));
}

QColor componentColor(const QString& arguments, int count)
{
    const NodeList nodes = tokens(arguments);
    QColor color;
    int index = 0;
    int component = 0;
    for (; component < count; ++component) {
        if (component > 0) {
            if (index >= nodes.size())
                reject("unexpected EOL in color description");
            if (!isChar(nodes[index], QLatin1Char(',')))
                reject("unexpected token in color description");
            ++index;
        }
        if (index >= nodes.size())
            reject("unexpected EOL in color description");
        const Node& node = nodes[index++];
        bool percent = false;
        if (node->id == _grammar::LEN)
            percent = static_cast<const NQUQss::_grammar_len&>(*node).unit == QLatin1String("%");
        if ((node->id != _grammar::NUM && !percent) || num(node).is_real)
            reject("unexpected type in color description");
        const qint64 v = num(node).value.integral;
        if (v < 0 || (percent ? v > 100 : v > 255))
            reject("unexpected value in color description");
        switch (component) {
        case 0: percent ? color.setRedF(float(v / 100.0)) : color.setRed(int(v)); break;
        case 1: percent ? color.setGreenF(float(v / 100.0)) : color.setGreen(int(v)); break;
        case 2: percent ? color.setBlueF(float(v / 100.0)) : color.setBlue(int(v)); break;
        default: percent ? color.setAlphaF(float(v / 100.0)) : color.setAlpha(int(v)); break;
        }
    }
    if (index < nodes.size())
        reject("unexpected token in color description");
    return color;
}

}  // namespace

QColor NQUQssParse::color(const QVariant& value)
{
    try {
        if (value.typeId() == QMetaType::QColor)
            return value.value<QColor>();
        if (value.typeId() == QMetaType::QString)
            return QColor::fromString(value.toString());
        QString name;
        QString arguments;
        if (isCall(value, {QStringLiteral("rgb"), QStringLiteral("rgba")}, &name, &arguments))
            return componentColor(arguments, name == QLatin1String("rgb") ? 3 : 4);
    } catch (...) {
    }
    return QColor();
}

QString NQUQssParse::hexColor2RgbFn(const QString& text)
{
    if (text.size() != 7 || !text.startsWith(QLatin1Char('#')))
        return QString();
    const QByteArray bytes = QByteArray::fromHex(text.mid(1).toLatin1());
    if (bytes.size() != 3)
        return QString();
    return QStringLiteral("rgb(%1,%2,%3)")
        .arg(uchar(bytes[0]))
        .arg(uchar(bytes[1]))
        .arg(uchar(bytes[2]));
}

QString NQUQssParse::rgbFn2HexColor(const QString& text)
{
    static const QRegularExpression pattern = [] {
        QRegularExpression re(
            QStringLiteral(R"(\s*rgb\s*\(\s*(\d+)\s*,\s*(\d+)\s*,\s*(\d+)\s*\)\s*)"));
        re.optimize();
        return re;
    }();
    const QRegularExpressionMatch match = pattern.match(text);
    if (!match.hasMatch() || match.lastCapturedIndex() != 3)
        return QString();
    QString result = QStringLiteral("#");
    for (int i = 1; i <= 3; ++i) {
        bool ok = false;
        const int v = match.captured(i).toInt(&ok);
        if (!ok || v > 255)
            return QString();
        result += QString::asprintf("%02x", v);
    }
    return result;
}

QFont NQUQssParse::fontShorthand(const QVariant& value, bool* found)
{
    if (found)
        *found = false;
    try {
        QFont font;
        font.setStyle(QFont::StyleNormal);
        font.setWeight(QFont::Weight(400));
        if (value.typeId() != QMetaType::QString)
            reject("unexpected font descriptor type");
        const NodeList nodes = tokens(value.toString());
        qsizetype index = 0;
        for (; index < nodes.size(); ++index) {
            const Node& node = nodes[index];
            if (node->id == _grammar::ID) {
                const QString word = blobText(node).toLower();
                if (word == QLatin1String("normal"))
                    font.setStyle(QFont::StyleNormal);
                else if (word == QLatin1String("italic"))
                    font.setStyle(QFont::StyleItalic);
                else if (word == QLatin1String("oblique"))
                    font.setStyle(QFont::StyleOblique);
                else if (word == QLatin1String("bold"))
                    font.setWeight(QFont::Bold);
                else
                    reject("unexpected font style/weight");
            } else if (node->id == _grammar::NUM) {
                if (num(node).is_real)
                    reject("unexpected font weight");
                // Qt's weight scale is 1..1000; QFont would warn and clamp.
                font.setWeight(QFont::Weight(qBound(qint64(1), num(node).value.integral, qint64(1000))));
            } else if (node->id == _grammar::LEN) {
                const auto& len = static_cast<const NQUQss::_grammar_len&>(*node);
                if (len.unit == QLatin1String("pt")) {
                    const double size = len.is_real ? len.value.real : double(len.value.integral);
                    if (size > 0)
                        font.setPointSizeF(size);
                } else if (len.unit == QLatin1String("px")) {
                    if (len.is_real)
                        reject("unexpected font size type");
                    if (len.value.integral > 0)
                        font.setPixelSize(int(qMin<qint64>(len.value.integral, 0x7fff)));
                } else {
                    reject("unexpected font size units");
                }
                ++index;
                break;
            } else {
                break;
            }
        }
        if (index < nodes.size() && nodes[index]->id == _grammar::LIT) {
            font.setFamily(blobText(nodes[index]));
            ++index;
        }
        if (found)
            *found = index == nodes.size();
        return font;
    } catch (...) {
        return QFont();
    }
}

QGradientStops NQUQssParse::gradient(const QVariant& value)
{
    try {
        if (value.typeId() != QMetaType::QStringList)
            reject("unexpected gradient type");
        const QStringList list = value.toStringList();
        if (list.size() != 2 || list[0] != QLatin1String("gradient"))
            reject("unexpected gradient function");
        const NodeList nodes = tokens(list[1]);
        QGradientStops stops;
        for (qsizetype i = 0; i < nodes.size(); i += 2) {
            const Node& position = nodes[i];
            if (position->id != _grammar::NUM && position->id != _grammar::LEN)
                reject("not a number");
            if (i + 1 >= nodes.size())
                reject("odd number of gradient arguments");
            const Node& node = nodes[i + 1];
            QColor color;
            if (node->id == _grammar::HEXCOLOR)
                color = hexColor(node);
            else if (node->id == _grammar::ID)
                color = QColor::fromString(blobText(node));
            else if (node->id == _grammar::FUNCTION)
                color = QColor::fromString(rgbFn2HexColor(node->dump(false)));
            if (!color.isValid())
                reject("not a color");
            const double at = num(position).is_real ? num(position).value.real
                                                    : double(num(position).value.integral);
            stops.append({at, color});
        }
        return stops;
    } catch (...) {
        return {};
    }
}

double NQUQssParse::length(const QString& text, QString* unit, bool* found)
{
    if (unit)
        *unit = QString();
    if (found)
        *found = false;
    const NQUQss::Value value = NQUQss::parse_const(text);
    switch (quint32(value.first) & NQUQss::kEntityKindMask) {
    case NQUQss::len: {
        const QVariantList parts = value.second.toList();
        if (parts.size() != 2)
            return 0.0;
        bool ok = false;
        const double number = parts[0].toDouble(&ok);
        if (!ok)
            return 0.0;
        if (unit)
            *unit = parts[1].toString();
        if (found)
            *found = true;
        return number;
    }
    case NQUQss::num: {
        bool ok = false;
        const double number = value.second.toDouble(&ok);
        if (found)
            *found = ok;
        return ok ? number : 0.0;
    }
    case NQUQss::id:
        if (value.second.toString().compare(QLatin1String("none"), Qt::CaseInsensitive) == 0) {
            if (found)
                *found = true;
        }
        return 0.0;
    default:
        return 0.0;
    }
}

double NQUQssParse::length(const QVariant& value, QString* unit, bool* found)
{
    if (value.typeId() == QMetaType::QString)
        return length(value.toString(), unit, found);
    if (unit)
        *unit = QString();
    bool ok = false;
    double result = 0.0;
    if (value.typeId() == QMetaType::Double) {
        result = value.toInt(&ok);
        if (!ok)
            result = 0.0;
    }
    if (found)
        *found = ok;
    return result;
}

NQUQssParse::ImagesModes NQUQssParse::imagesModes(const QVariant& value)
{
    try {
        if (value.typeId() != QMetaType::QStringList)
            reject("unexpected images type");
        const QStringList list = value.toStringList();
        if (list.size() != 2 || list[0] != QLatin1String("images"))
            reject("unexpected images function");
        const NodeList nodes = tokens(list[1]);
        const QMetaEnum modes = QMetaEnum::fromType<NQUStyle::ImageMode>();

        ImagesModes result;
        qsizetype i = 0;
        while (i < nodes.size()) {
            if (nodes[i]->id != _grammar::LIT)
                reject("url argument expected");
            const QString name = blobText(nodes[i++]);
            if (i >= nodes.size() || !isChar(nodes[i], QLatin1Char(',')))
                reject("comma delimiter expected");
            ++i;

            ImageModes map;
            int mode = -1;
            QColor color;
            bool solid = false;
            auto store = [&](const char* reason) {
                if (mode < 0 || (!color.isValid() && !solid))
                    reject(reason);
                map[NQUStyle::ImageMode(mode)] = solid && !color.isValid() ? QColor() : color;
                mode = -1;
                color = QColor();
                solid = false;
            };
            for (; i < nodes.size() && nodes[i]->id != _grammar::LIT; ++i) {
                const Node& node = nodes[i];
                if (node->id == _grammar::ID) {
                    const QString word = blobText(node).toLower();
                    if (mode < 0) {
                        bool ok = false;
                        mode = modes.keyToValue(word.toLatin1().constData(), &ok);
                        if (!ok)
                            reject("unexpected mode identifier");
                    } else if (word == QLatin1String("solid")) {
                        solid = true;
                    } else {
                        reject("duplicate mode identifier");
                    }
                } else if (node->id == _grammar::HEXCOLOR) {
                    color = hexColor(node);
                } else if (isChar(node, QLatin1Char(':'))) {
                    if (mode < 0)
                        reject("unexpected colon delimiter");
                } else if (isChar(node, QLatin1Char(','))) {
                    store("unexpected comma delimiter");
                } else if (node->id == _grammar::CH) {
                    reject("unexpected delimiter");
                } else {
                    reject("unexpected token");
                }
            }
            if (mode >= 0)
                store("unexpected EOL");
            else if (color.isValid() || solid)
                reject("unexpected EOL");
            result.append({name, map});
        }
        if (result.isEmpty())
            reject("unexpected EOL");
        return result;
    } catch (...) {
        return {};
    }
}
