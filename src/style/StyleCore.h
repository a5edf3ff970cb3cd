// The style engine: the process-wide object that styles widgets from the style-sheet files
// of its search directories. Its state and work live in the private core (core/QssCorePvt.h);
// this object drives the core, holds the polish hooks that the proxy style calls, and answers
// the program's questions (variables, base styles, images, the system's appearance).
// Threads: GUI thread; only instance()'s first construction is thread-safe.
#pragma once

#include "style/Style.h"

#include <QColor>
#include <QFont>
#include <QList>
#include <QObject>
#include <QPalette>
#include <QSize>
#include <QString>

#include <memory>

class QApplication;
class QStyle;
class QTextStream;
class QWidget;

class NQUStyleCore : public QObject {
    Q_OBJECT
public:
    class QssCorePvt;

    // Bits of an image lookup: resolution in the low three bits (0 automatic, 1 normal,
    // 2 double), then the flags.
    enum ImgMode : int {
        imgResolutionMask = 0x07,
        imgResolutionAware = 0x08,  // the resolution takes part in the file-name lookup
        imgExact = 0x10,            // the extension is given and the name used as built
        imgEscapeAt = 0x20,         // "@" written as "\@" for a style-sheet url
        imgMeasure = 0x40,          // report the natural size
        imgAuto = 0x08,
        imgOff = 0x11,
        imgRetina = 0x1A,
    };

    // A resolved image: kind 8 vector, 9 one-times, 10 two-times raster, 0x88/0x89 an
    // absolute path taken as is, 0 nothing resolved (then uri is null).
    struct ResolvedImage {
        QString uri;
        QSize size{-1, -1};
        int kind = 0;
    };

    // The program's engine, made on first use.
    static NQUStyleCore* instance();

    NQUStyleCore();
    ~NQUStyleCore() override;

    // Before the application object: registers the built-in resources, records the folders
    // (missing ones are warned about on the stream), the stream and the features, and reads
    // the sheets. Appends to what an earlier call recorded.
    void init(const QList<QString>& qssPaths, const QList<QString>& imagePaths, QTextStream* stream,
              NQUStyle::QtUIFeatures features);
    // After the application object: the "native" base style, the global variables (cold)
    // and the proxy style as the application style.
    void start();

    // Unpolish and polish again with the application style; update also repaints.
    void repolish(QWidget* widget, bool update);

    QStyle* baseStyle(const QString& name) const;      // null when unknown
    QPalette basePalette(const QString& name) const;   // default palette when unknown
    double scaleFactor() const;

    QColor osColor(NQUStyle::OSColor color, NQUStyle::OSColorEffect effect, NQUStyle::OSTheme theme) const;
    NQUStyle::OSTheme osInterfaceTheme(NQUStyle::OSThemeScope scope) const;
    NQUStyle::OSShowScrollBars osShowScrollBars();

    // Lookups by name without "@"; a widget's "nqss-var-NAME" property comes first.
    bool hasGlobalVariable(const QString& name) const;
    qint64 variableIntegral(const QString& name, bool* ok = nullptr) const;
    qint64 variableIntegral(const QWidget* widget, const QString& name, bool* ok = nullptr) const;
    double variableReal(const QString& name, bool* ok = nullptr) const;
    double variableReal(const QWidget* widget, const QString& name, bool* ok = nullptr) const;
    QString variableString(const QString& name, bool* ok = nullptr) const;
    QString variableString(const QWidget* widget, const QString& name, bool* ok = nullptr) const;
    QColor variableColor(const QString& name, bool* ok = nullptr) const;
    QColor variableColor(const QWidget* widget, const QString& name, bool* ok = nullptr) const;
    QFont variableFont(const QString& name, bool* ok = nullptr) const;
    // Falls back to the widget's own font and always reports found. widget must not be null.
    QFont variableFont(const QWidget* widget, const QString& name, bool* ok = nullptr) const;

    // Whether a file suffix names a vector image ("svg", any case).
    static bool isOutlineImage(const QString& suffix);

    // Failures give the empty result and one line on the diagnostic stream.
    ResolvedImage resolveImageURI(const QWidget* widget, const QString& name, const QString& extension,
                                  ImgMode mode) const;
    QString imageURI(const QWidget* widget, const QString& name, const QString& extension, ImgMode mode) const;

    // One UTF-8 line on the diagnostic stream, when there is one.
    void logDiagnose(const QString& text) const;

    // The hooks; called by the proxy style only.
    void polish(QApplication* application);
    void polish(QPalette& palette);
    void polish(QWidget* widget);
    void unpolish(QApplication* application);
    void unpolish(QWidget* widget);

    // Asks the window helper of a window to refresh, when it has one.
    void refreshWindow(QWidget* window);

    // The private core (the engine's own helpers and tests).
    QssCorePvt* core() const { return m_core.get(); }

Q_SIGNALS:
    void systemScrollBarsChanged();
    void repolishIfNeeded();

public Q_SLOTS:
    // Rebuilds the global variables warm, then emits repolishIfNeeded().
    void rebuildGlobalVariables();

private:
    QObject* observer() const;
    void disconnectObserver();

    std::unique_ptr<QssCorePvt> m_core;
};
