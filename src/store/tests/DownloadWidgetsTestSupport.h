// The download widgets' tests: the program's style engine with the built-in and the downloader
// sheets and images mounted (as main mounts them), a fixed dark appearance, the engine's
// diagnostics and Qt's warnings collected, and screenshots.
#pragma once

#include <QImage>
#include <QString>
#include <QStringList>

class NQUStyleCore;
class QWidget;

namespace DownloadTest {

// Made once per process: the application object (offscreen) and the started engine.
NQUStyleCore* engine();

// Mounts one more sheet folder (after the others), diagnostics to the same stream.
void addSheetFolder(const QString& path);

// What the engine wrote on its diagnostic stream, and Qt's warnings, since the last clear.
QString& diagnostics();
QStringList& qtWarnings();
void clearMessages();

// Writes the image to $TESSARO_SCREENSHOT_DIR/<name>.png (nothing without the variable).
void saveScreenshot(const QImage& image, const QString& name);

}  // namespace DownloadTest
