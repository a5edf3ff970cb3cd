// Source locations and the one exception type of the style-sheet language.
//
// Threads: plain values; any thread may use its own copies.
#pragma once

#include <QByteArray>
#include <QString>

#include <exception>

namespace NQUQss {

// Where a node or a failure starts in a sheet. Reading starts at (name, 0, 1, 1).
struct _location {
    QString name;       // the sheet or source being read
    qint64 offset = 0;  // 0-based character offset
    qint64 line = 0;    // 1-based; 0 means "no line"
    qint64 column = 0;  // 1-based; 0 means "no column"
};

// "name:line:column", dropping the parts that are not set ("a.qss", "a.qss:3", "3:7").
QString locationText(const _location& location);

// Every syntax, evaluation and dump failure of the language. The message is UTF-8 and
// begins with its stage ("LEXER: ", "PARSER: ", "ANALYZER: ", "DUMP: ", ...).
class Exception : public std::exception {
public:
    Exception(const _location& location, const char* message);
    Exception(const _location& location, const QString& message);
    ~Exception() override;

    const char* what() const noexcept override;

    QByteArray message;
    _location location;
};

}  // namespace NQUQss
