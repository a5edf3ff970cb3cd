/*
 * Formats a sheet position as text and implements Exception, whose what() points into the message
 * bytes held by the object, so the pointer lasts no longer than the exception.
 */
#include "style/qss/Exception.h"

namespace NQUQss {

QString locationText(const _location& location)
{
    QString text = location.name;
    // Without a line the column is dropped too, leaving only the name.
    if (location.line > 0) {
        if (!text.isEmpty())
            text += QLatin1Char(':');
        text += QString::number(location.line);
        if (location.column > 0)
            text += QLatin1Char(':') + QString::number(location.column);
    }
    return text;
}

Exception::Exception(const _location& location, const char* message)
    : message(message), location(location)
{
}

Exception::Exception(const _location& location, const QString& message)
    : message(message.toUtf8()), location(location)
{
}

Exception::~Exception() = default;

const char* Exception::what() const noexcept
{
    return message.isNull() ? "" : message.constData();
}

}  // namespace NQUQss
