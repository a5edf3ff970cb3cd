/*
 * Wraps Parser in free functions and turns its exceptions into ordinary results. parse, preflight
 * and the constant readers each create a Parser for the one call and catch whatever it throws.
 * preflight hands on an error list it is given, so parse, preflight and diagnose can be chained
 * and the outcome looked at once at the end. diagnose takes the error from the first node and
 * formats it with the source line, for which it needs the same text that was parsed. Nothing is
 * kept here between calls; the variable map belongs to the caller.
 */
#include "style/qss/Qss.h"

#include "style/qss/Parser.h"

namespace NQUQss {

namespace {

NodeList errorList(const _location& at, const QString& message)
{
    return NodeList{Node(new _grammar_error(at, message))};
}

NodeList errorList(const Exception& exception)
{
    return errorList(exception.location, QString::fromUtf8(exception.message));
}

_location fileOnly(const QString& file)
{
    return _location{file, 0, 0, 0};
}

// The pointer refers into the first node of result and is valid only as long as that node lives.
// An empty list or a null first node counts as no error, so callers check for emptiness
// themselves.
const Exception* errorOf(const NodeList& result)
{
    if (result.isEmpty() || !result.first() || result.first()->id != _grammar::ERROR)
        return nullptr;
    return &static_cast<const _grammar_error*>(result.first().data())->exception;
}

QString describe(QStringView text, const Exception& error)
{
    QString out;
    // A line of 0 marks a location that names only a file, as fileOnly builds it; there is no
    // source line to quote then.
    if (!text.isEmpty() && error.location.line > 0) {
        out += QLatin1Char('\n');
        // The offset counts from 0 and the column from 1. Take the lines "ab" and "cd", each ended
        // by a line break, and an error at d: offset 4 and column 2 give start 3, the next break
        // is at 5, so "cd" is quoted and the caret gets one space before it.
        const qint64 start = qMax<qint64>(0, error.location.offset - error.location.column + 1);
        const qsizetype end = start < text.size() ? text.indexOf(QLatin1Char('\n'), start) : -1;
        if (end > start) {
            out += text.mid(start, end - start);
            out += QLatin1Char('\n');
            out += QString(qMax<qint64>(0, error.location.column - 1), QLatin1Char(' '));
            out += QStringLiteral("^\n");
        } else {
            out += QLatin1Char('\n');
        }
    }
    const QString where = locationText(error.location);
    const QString message = QString::fromUtf8(error.message);
    out += where.isEmpty() ? QStringLiteral("*** ") + message
                           : QStringLiteral("*** [") + where + QStringLiteral("] ") + message;
    return out + QStringLiteral("\n\n");
}

}  // namespace

NodeList parse(QStringView text, IncludeResolver include, const char* name)
{
    const QString file = name ? QString::fromUtf8(name) : QString();
    try {
        VariableMap variables;
        Parser parser(_lexem::sheet_scope, variables, _location{file, 0, 1, 1}, std::move(include));
        return parser.parse(text);
    } catch (const Exception& e) {
        return errorList(e);
    } catch (const std::exception& e) {
        return errorList(fileOnly(file), QString::fromUtf8(e.what()));
    } catch (...) {
        return errorList(fileOnly(file), QStringLiteral("PARSER: unhandled exception"));
    }
}

NodeList preflight(const NodeList& nodes, VariableMap& variables, VariableResolver variableResolver,
                   FunctionResolver functionResolver, FeedbackHandler feedback, bool keepReadonly)
{
    if (nodes.isEmpty())
        return errorList(_location{}, QStringLiteral("PREFLIGHT: empty rules"));
    // An earlier failure is passed on with its location and message, and variables stays
    // unchanged.
    if (const Exception* error = errorOf(nodes))
        return errorList(*error);
    const QString file = nodes.first() ? nodes.first()->location.name : QStringLiteral("<none>");
    try {
        // The empty argument is the include resolver: includes have to be resolved by parse
        // beforehand.
        Parser parser(_lexem::preflight_scope, variables, fileOnly(file), {}, std::move(variableResolver),
                      std::move(functionResolver), std::move(feedback));
        return parser.preflight(nodes, keepReadonly ? Parser::keep_readonly : Parser::no_scope);
    } catch (const Exception& e) {
        return errorList(e);
    } catch (const std::exception& e) {
        return errorList(fileOnly(file), QString::fromUtf8(e.what()));
    } catch (...) {
        return errorList(fileOnly(file), QStringLiteral("PREFLIGHT: unhandled exception"));
    }
}

Value parse_const(QStringView text)
{
    try {
        VariableMap variables;
        Parser parser(_lexem::sheet_scope, variables, _location{});
        return parser.parse_const(text);
    } catch (...) {
        return {invalid, QVariant()};
    }
}

NodeList parse_consts_sequence(QStringView text)
{
    const _location none = fileOnly(QStringLiteral("<none>"));
    try {
        VariableMap variables;
        Parser parser(_lexem::sheet_scope, variables, _location{});
        return parser.parse_consts_sequence(text);
    } catch (const Exception& e) {
        return errorList(e);
    } catch (const std::exception& e) {
        return errorList(none, QString::fromUtf8(e.what()));
    } catch (...) {
        return errorList(none, QStringLiteral("PARSER: unhandled exception"));
    }
}

QString dump(const NodeList& nodes, bool macros)
{
    // Checks every node before writing, so an error node late in the list gives an empty text and
    // not half a sheet.
    for (const Node& node : nodes) {
        if (!node || node->id == _grammar::ERROR)
            return QString();
    }
    try {
        QString text;
        for (const Node& node : nodes)
            text += node->dump(macros);
        return text;
    } catch (...) {
        // A statement without macros, or a node that refuses to be written: no sheet.
        return QString();
    }
}

QString dump(const QString& name, const Value& value, bool verbose)
{
    const quint32 kind = quint32(value.first) & kEntityKindMask;
    QString quote;
    QString text;
    switch (kind) {
    case hexcolor:
        quote = QStringLiteral("'");
        text = QLatin1Char('#') + value.second.toString();
        break;
    case id:
    case num:
        text = value.second.toString();
        break;
    case len: {
        const QVariantList list = value.second.toList();
        // value() gives an empty variant for a missing entry, so a short list shortens the text
        // instead of failing. (12, "px") becomes 12px.
        text = list.value(0).toString() + list.value(1).toString();
        break;
    }
    case lit:
        quote = QStringLiteral("\"");
        text = value.second.toString();
        break;
    case font:
    case blob:
        quote = QStringLiteral("'");
        text = value.second.toString();
        break;
    default:
        return QStringLiteral("*** DUMP TYPE %1 VARIABLE: Internal failure").arg(kind);
    }
    // A value without text gives no line at all, not even its name.
    if (text.isEmpty())
        return QString();
    QString line;
    if (!name.isEmpty())
        line = name + QStringLiteral(" = ");
    if (verbose) {
        line += QLatin1Char('<') + QString::number(kind);
        if (quint32(value.first) & kEntityReadOnly)
            line += QStringLiteral("[r/o]");
        line += QStringLiteral(" : ");
    }
    line += quote + text + quote;
    if (verbose)
        line += QLatin1Char('>');
    return line;
}

NodeList fail(const QString& file, const char* message)
{
    return errorList(fileOnly(file), QString::fromUtf8(message));
}

NodeList fail(const NodeList& nodes, const char* message)
{
    const _location at =
        nodes.isEmpty() || !nodes.first() ? fileOnly(QStringLiteral("<none>")) : nodes.first()->location;
    return errorList(at, QString::fromUtf8(message));
}

QString diagnose(QStringView text, const NodeList& result)
{
    if (result.isEmpty())
        return QStringLiteral("*** empty rules\n\n");
    const Exception* error = errorOf(result);
    return error ? describe(text, *error) : QString();
}

QString diagnose(const SourceMap& sources, const NodeList& result)
{
    if (result.isEmpty())
        return diagnose(QStringView(), result);
    const Exception* error = errorOf(result);
    if (!error)
        return QString();
    // The error's offset counts within the file it names, so the text has to be that file's;
    // another one would put the caret on the wrong line. For an unknown name only the message is
    // written.
    const auto source = sources.constFind(error->location.name);
    return describe(source != sources.cend() ? QStringView(source->first) : QStringView(), *error);
}

QString diagnose(const SourceMap& sources, QStringView text, const NodeList& result)
{
    if (result.isEmpty())
        return diagnose(QStringView(), result);
    const Exception* error = errorOf(result);
    if (!error)
        return QString();
    // An error inside an include is looked up under the include's name; text is the fallback and
    // should be the sheet the error lies in.
    const auto source = sources.constFind(error->location.name);
    return describe(source != sources.cend() ? QStringView(source->first) : text, *error);
}

}  // namespace NQUQss
