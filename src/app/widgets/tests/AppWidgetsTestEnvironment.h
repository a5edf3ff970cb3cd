// The application widget tests' set-up: one offscreen application and the style engine with
// the built-in and the application's sheets and images, hover effects on, a fixed dark
// appearance, and the engine's diagnostic lines collected.
#pragma once

#include "style/Style.h"

#include <QImage>
#include <QString>
#include <QStringList>

#include <ostream>

class QWidget;

// gtest prints QStrings as text.
inline void PrintTo(const QString& text, std::ostream* out)
{
    *out << '"' << text.toStdString() << '"';
}

namespace AppWidgetsTest {

void start();
// The system's scroll-bar setting the appearance observer reports ("Always" at start).
void setShowScrollBars(NQUStyle::OSShowScrollBars mode);
QString& diagnostics();
// Mounts further sheet and image folders after the others (same stream and features), then
// rebuilds the global variables so that the folders' definitions count.
void mountFolders(const QStringList& sheets, const QStringList& images);
// Writes <folder>/<name>.png (name@2x.png at ratio 2) when TESSARO_SCREENSHOT_DIR is set.
bool saveScreenshot(const QImage& shot, const QString& name, double ratio);
// Renders the widget on a transparent ground at ratios 1 and 2 and saves both (<name>.png and
// <name>@2x.png).
void saveScreenshots(QWidget* widget, const QString& name);

}  // namespace AppWidgetsTest
