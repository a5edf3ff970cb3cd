// The style engine's private core: feature flags, search directories, the parsed sheets and
// includes, the global variables, the base styles, the image-lookup cache, the diagnostic
// stream and the built-in style functions. The public engine owns one.
// Threads: GUI thread only; nothing is locked.
#pragma once

#include "style/StyleCore.h"
#include "style/qss/Qss.h"

#include <QColor>
#include <QFont>
#include <QMap>
#include <QPalette>
#include <QSize>
#include <QStringList>

#include <utility>

class QStyle;
class QTextStream;
class QWidget;
class NQUAppearanceObserver;

class NQUStyleCore::QssCorePvt {
public:
    using Arguments = QList<std::pair<QString, NQUQss::Value>>;
    using Function = NQUQss::Value (QssCorePvt::*)(Arguments&, QWidget*);

    struct ImageCacheEntry {
        QString directory;
        QString suffix;
        bool hasDouble = false;  // the directory holds name@2x.suffix
    };
    struct ImageURI {
        QString path;
        QSize size{-1, -1};
        int kind = 0;
    };

    QssCorePvt();
    ~QssCorePvt();
    QssCorePvt(const QssCorePvt&) = delete;
    QssCorePvt& operator=(const QssCorePvt&) = delete;

    // State (set by the public engine's init and start).
    quint32 features;
    QMap<QString, std::pair<QStyle*, QPalette>> baseStyles;
    NQUQss::SourceMap sheets;
    NQUQss::VariableMap globals;
    QStringList qssPaths;  // absolute, "/" appended, init order
    double scaleFactor;
    QMap<QString, ImageCacheEntry> imageCache;
    QStringList imagePaths;
    QTextStream* diagnostics;
    QMap<QString, Function> functions;
    // The appearance to ask; null means NQUAppearanceObserver::instance().
    NQUAppearanceObserver* appearance = nullptr;

    // Registry and base styles.
    NQUQss::Value functionResolver(const QString& name, Arguments& arguments, QWidget* widget);
    std::pair<QStyle*, QPalette> baseStyle(const QString& key);
    static void markDirty(QPalette& palette);
    void clear();

    // Includes and images. resolveImageURI throws std::runtime_error with the failure text.
    std::pair<NQUQss::NodeList, bool> includeResolver(const QString& name, int depth);
    NQUQss::IncludeResolver includeCallback(int depth);
    ImageURI resolveImageURI(const QWidget* widget, const QString& name, const QString& extension, int mode);

    // Global variables.
    void rebuildGlobalVariables(bool coldStart);
    void importGlobalVariables(const QString& directory, const QString& fileName, NQUQss::VariableMap& pool);
    static void postflightRWVariables(NQUQss::VariableMap& pool);
    void dumpVariablesPool(const NQUQss::VariableMap& pool, bool withKinds);
    bool hasGlobalVariable(const QString& name) const;

    // Variable lookups.
    static bool propertyResolver(const QWidget* widget, const QString& property, NQUQss::Value& variable);
    bool variableResolver(const QString& name, NQUQss::Value& variable, const QWidget* widget) const;
    static qint64 variableIntegral(const NQUQss::Value& variable, bool* ok);
    static double variableReal(const NQUQss::Value& variable, bool* ok);
    static QString variableString(const NQUQss::Value& variable, bool* ok);
    static QColor variableColor(const NQUQss::Value& variable, bool* ok);
    static QFont variableFont(const NQUQss::Value& variable, bool* ok);
    qint64 variableIntegral(const QWidget* widget, const QString& name, bool* ok) const;
    double variableReal(const QWidget* widget, const QString& name, bool* ok) const;
    QString variableString(const QWidget* widget, const QString& name, bool* ok) const;
    QColor variableColor(const QWidget* widget, const QString& name, bool* ok) const;
    QFont variableFont(const QWidget* widget, const QString& name, bool* ok) const;

    // Sheets.
    void collectStyleSheets();
    bool applyQss(QWidget* widget);

    // Built-in style functions.
    NQUQss::Value urlFunctionProcessor(Arguments& arguments, QWidget* widget);
    NQUQss::Value hasIncludeFunctionProcessor(Arguments& arguments, QWidget* widget);
    NQUQss::Value imagesFunctionProcessor(Arguments& arguments, QWidget* widget);
    NQUQss::Value qtColorFunctionProcessor(Arguments& arguments, QWidget* widget);
    NQUQss::Value osColorFunctionProcessor(Arguments& arguments, QWidget* widget);
    NQUQss::Value paletteColorFunctionProcessor(Arguments& arguments, QWidget* widget);
    NQUQss::Value qtFontFunctionProcessor(Arguments& arguments, QWidget* widget);
    NQUQss::Value sizeFunctionProcessor(Arguments& arguments, QWidget* widget);

private:
    NQUAppearanceObserver* observer() const;
    void write(const QString& text);      // one line to the diagnostic stream, if any
    void warn(const QString& file, const QString& message);  // a diagnosis located at file
    NQUQss::FeedbackHandler printer();
    NQUQss::VariableResolver variableCallback(const QWidget* widget) const;
    NQUQss::FunctionResolver functionCallback(QWidget* widget);
};
