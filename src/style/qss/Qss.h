// The style-sheet language as the engine and the value parsers use it: parse a sheet,
// preflight it against a variable map, read constants, write nodes and variables as text,
// build and describe error results. None of these functions throws: a failure comes back as
// a list of one error node (see NQUQss::failed) or, for parse_const, an invalid value.
//
// Threads: any thread, one call at a time per variable map (the engine calls them on the GUI
// thread).
#pragma once

#include "style/qss/Entity.h"
#include "style/qss/Grammar.h"

#include <QStringView>

#include <functional>

namespace NQUQss {

using IncludeResolver = std::function<std::pair<NodeList, bool>(const QString&)>;
using VariableResolver = std::function<bool(const QString&, Value&)>;
using FunctionResolver = std::function<Value(const QString&, QList<std::pair<QString, Value>>&)>;
using FeedbackHandler = std::function<void(const QString&)>;
// File name -> (text, parsed nodes) of every sheet and include read.
using SourceMap = QMap<QString, std::pair<QString, NodeList>>;

// For an empty list emptyIsFailure; otherwise whether the first node is an error node.
bool failed(const NodeList& nodes, bool emptyIsFailure);

// The nodes of one sheet named name (may be null), includes resolved through include.
NodeList parse(QStringView text, IncludeResolver include, const char* name);
// The rules of nodes with every statement run against variables (changed in place, also
// when the preflight fails part way). keepReadonly: redefining a read-only variable is
// skipped instead of failing.
NodeList preflight(const NodeList& nodes, VariableMap& variables, VariableResolver variableResolver,
                   FunctionResolver functionResolver, FeedbackHandler feedback, bool keepReadonly);
// The first constant of text; (invalid, {}) on any failure.
Value parse_const(QStringView text);
// The nodes of text with function calls assembled, or a failed list.
NodeList parse_consts_sequence(QStringView text);

// Nodes as sheet text, nothing between them; empty for an empty or failed list.
QString dump(const NodeList& nodes, bool macros);
// One variable line: "@size = 12", verbose "@size = <5 : 12>", read-only "<3[r/o] : '#2d2d2d'>".
QString dump(const QString& name, const Value& value, bool verbose);

// A failed list located in file (line 0), or at the first node of nodes.
NodeList fail(const QString& file, const char* message);
NodeList fail(const NodeList& nodes, const char* message);

// "*** [file:line:column] message" and two line breaks, after the source line and a caret
// when text holds the error's line. Empty for a list that has not failed.
QString diagnose(QStringView text, const NodeList& result);
// The same with the text looked up by the error's file name (none when not found).
QString diagnose(const SourceMap& sources, const NodeList& result);
// The same, falling back to text when the file is not in sources.
QString diagnose(const SourceMap& sources, QStringView text, const NodeList& result);

}  // namespace NQUQss
