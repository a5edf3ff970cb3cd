#pragma once

#include <QCoreApplication>
#include <QString>

#include <string>

// The application's shared texts live in the catalogue's empty context. Source files bring the
// helpers in with a using-declaration, so files compiled in one batch share one definition.
namespace NVTSTranslation {

inline QString Tr(const char* text)
{
    return QCoreApplication::translate("", text);
}

inline std::string Translate(const std::string& text)
{
    return QCoreApplication::translate("", text.c_str()).toStdString();
}

}  // namespace NVTSTranslation
