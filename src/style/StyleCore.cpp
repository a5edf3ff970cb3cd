#include "style/StyleCore.h"

#include "style/BuiltInResources.h"
#include "style/ProxyStyle.h"
#include "style/WindowHelper.h"
#include "style/appearance/AppearanceHelper.h"
#include "style/appearance/AppearanceObserver.h"
#include "style/core/QssCorePvt.h"

#include <QApplication>
#include <QDir>
#include <QProxyStyle>
#include <QTextStream>
#include <QWidget>

#include <stdexcept>

namespace {
const char* const kIgnore = "nqss-ignore";
const char* const kEffective = ".nqss-effective";
const char* const kWinIgnore = "nqss-win-ignore";
const char* const kWinEffective = ".nqss-win-effective";
const char* const kDarkIgnore = "nqss-dark-ignore";

// Folders that exist, as absolute paths ending in "/"; the others are warned about.
void addFolders(QStringList& into, const QList<QString>& folders, QTextStream* stream, const char* warning)
{
    for (const QString& folder : folders) {
        const QDir dir(folder);
        if (dir.exists()) {
            QString path = dir.absolutePath();
            if (!path.endsWith(QLatin1Char('/')))
                path += QLatin1Char('/');
            into.append(path);
        } else if (stream) {
            *stream << warning << folder.toUtf8() << "'" << Qt::endl;
        }
    }
}
}  // namespace

NQUStyleCore* NQUStyleCore::instance()
{
    static NQUStyleCore engine;
    return &engine;
}

NQUStyleCore::NQUStyleCore() : m_core(std::make_unique<QssCorePvt>()) {}

NQUStyleCore::~NQUStyleCore()
{
    disconnectObserver();
}

QObject* NQUStyleCore::observer() const
{
    return m_core->appearance ? m_core->appearance : NQUAppearanceObserver::instance();
}

void NQUStyleCore::disconnectObserver()
{
    QObject::disconnect(observer(), nullptr, this, nullptr);
}

void NQUStyleCore::init(const QList<QString>& qssPaths, const QList<QString>& imagePaths, QTextStream* stream,
                        NQUStyle::QtUIFeatures features)
{
    qInitResources_qtui_images();
    qInitResources_qtui_qss();
    m_core->features = quint32(features.toInt());
    addFolders(m_core->qssPaths, qssPaths, stream, "WARNING: ignore the missing QSS search path '");
    addFolders(m_core->imagePaths, imagePaths, stream, "WARNING: ignore the missing image search path '");
    m_core->diagnostics = stream;
    m_core->collectStyleSheets();
}

void NQUStyleCore::start()
{
    auto* native = new QProxyStyle(QApplication::style());
    QPalette palette = QGuiApplication::palette();
    QssCorePvt::markDirty(palette);
    const auto old = m_core->baseStyles.value(QStringLiteral("native"));
    m_core->baseStyles.insert(QStringLiteral("native"), {native, palette});
    delete old.first;
    m_core->rebuildGlobalVariables(true);
    QApplication::setStyle(new NQUProxyStyle(this));
}

void NQUStyleCore::repolish(QWidget* widget, bool update)
{
    QStyle* style = QApplication::style();
    style->unpolish(widget);
    style->polish(widget);
    if (update)
        widget->update();
}

QStyle* NQUStyleCore::baseStyle(const QString& name) const
{
    return m_core->baseStyle(name.toLower()).first;
}

QPalette NQUStyleCore::basePalette(const QString& name) const
{
    const auto found = m_core->baseStyle(name.toLower());
    return found.first ? found.second : QPalette();
}

double NQUStyleCore::scaleFactor() const
{
    return m_core->scaleFactor;
}

QColor NQUStyleCore::osColor(NQUStyle::OSColor color, NQUStyle::OSColorEffect effect, NQUStyle::OSTheme theme) const
{
    return static_cast<NQUAppearanceObserver*>(observer())->osColor(color, effect, theme);
}

NQUStyle::OSTheme NQUStyleCore::osInterfaceTheme(NQUStyle::OSThemeScope scope) const
{
    return static_cast<NQUAppearanceObserver*>(observer())->osInterfaceTheme(scope);
}

NQUStyle::OSShowScrollBars NQUStyleCore::osShowScrollBars()
{
    return static_cast<NQUAppearanceObserver*>(observer())->osShowScrollBars();
}

bool NQUStyleCore::hasGlobalVariable(const QString& name) const
{
    return m_core->hasGlobalVariable(name);
}

qint64 NQUStyleCore::variableIntegral(const QString& name, bool* ok) const
{
    return m_core->variableIntegral(nullptr, name, ok);
}

qint64 NQUStyleCore::variableIntegral(const QWidget* widget, const QString& name, bool* ok) const
{
    return m_core->variableIntegral(widget, name, ok);
}

double NQUStyleCore::variableReal(const QString& name, bool* ok) const
{
    return m_core->variableReal(nullptr, name, ok);
}

double NQUStyleCore::variableReal(const QWidget* widget, const QString& name, bool* ok) const
{
    return m_core->variableReal(widget, name, ok);
}

QString NQUStyleCore::variableString(const QString& name, bool* ok) const
{
    return m_core->variableString(nullptr, name, ok);
}

QString NQUStyleCore::variableString(const QWidget* widget, const QString& name, bool* ok) const
{
    return m_core->variableString(widget, name, ok);
}

QColor NQUStyleCore::variableColor(const QString& name, bool* ok) const
{
    return m_core->variableColor(nullptr, name, ok);
}

QColor NQUStyleCore::variableColor(const QWidget* widget, const QString& name, bool* ok) const
{
    return m_core->variableColor(widget, name, ok);
}

QFont NQUStyleCore::variableFont(const QString& name, bool* ok) const
{
    return m_core->variableFont(nullptr, name, ok);
}

QFont NQUStyleCore::variableFont(const QWidget* widget, const QString& name, bool* ok) const
{
    bool found = false;
    QFont font = m_core->variableFont(widget, name, &found);
    if (ok)
        *ok = true;
    return found ? font : widget->font();
}

NQUStyleCore::ResolvedImage NQUStyleCore::resolveImageURI(const QWidget* widget, const QString& name,
                                                          const QString& extension, ImgMode mode) const
{
    QString failure;
    try {
        const QssCorePvt::ImageURI found = m_core->resolveImageURI(widget, name, extension, mode);
        return {found.path, found.size, found.kind};
    } catch (const std::exception& error) {
        failure = QString::fromUtf8(error.what()) + QStringLiteral(" of '") + name + QLatin1Char('\'');
    } catch (...) {
        failure = QStringLiteral("unable to resolve URI of '") + name + QLatin1Char('\'');
    }
    logDiagnose(failure);
    return {};
}

QString NQUStyleCore::imageURI(const QWidget* widget, const QString& name, const QString& extension,
                               ImgMode mode) const
{
    return resolveImageURI(widget, name, extension, mode).uri;
}

void NQUStyleCore::logDiagnose(const QString& text) const
{
    if (QTextStream* stream = m_core->diagnostics)
        *stream << text.toUtf8() << Qt::endl;
}

void NQUStyleCore::polish(QApplication*)
{
    if (m_core->features & NQUStyle::featTweakAppFont) {
        bool found = false;
        const QFont font = variableFont(QStringLiteral("OS_FONT_APPLICATION"), &found);
        if (found)
            QApplication::setFont(font);
    }
    auto* appearance = static_cast<NQUAppearanceObserver*>(observer());
    connect(appearance, &NQUAppearanceObserver::systemColorsChanged, this, &NQUStyleCore::rebuildGlobalVariables,
            Qt::UniqueConnection);
    connect(appearance, &NQUAppearanceObserver::systemScrollBarsChanged, this,
            &NQUStyleCore::systemScrollBarsChanged, Qt::UniqueConnection);
}

void NQUStyleCore::polish(QPalette& palette)
{
    if (!(m_core->features & NQUStyle::featTweakAppPalette))
        return;
    QPalette copy = palette;
    QssCorePvt::markDirty(copy);
    struct Row {
        const char* variable;
        bool disabled;
        QPalette::ColorRole roles[2];
    };
    static const Row rows[] = {
        {"OS_COLOR_GENERAL_BG", false, {QPalette::Window, QPalette::Base}},
        {"OS_COLOR_GENERAL_BG_DISABLED", true, {QPalette::Window, QPalette::Base}},
        {"OS_COLOR_GENERAL_TEXT", false, {QPalette::WindowText, QPalette::Text}},
        {"OS_COLOR_GENERAL_TEXT_DISABLED", true, {QPalette::WindowText, QPalette::Text}},
        {"OS_COLOR_GENERAL_TEXT_BRIGHT", false, {QPalette::BrightText, QPalette::NColorRoles}},
        {"OS_COLOR_BUTTON_BG", false, {QPalette::Button, QPalette::NColorRoles}},
        {"OS_COLOR_BUTTON_BG_DISABLED", true, {QPalette::Button, QPalette::NColorRoles}},
        {"OS_COLOR_BUTTON_TEXT", false, {QPalette::ButtonText, QPalette::NColorRoles}},
        {"OS_COLOR_BUTTON_TEXT_DISABLED", true, {QPalette::ButtonText, QPalette::NColorRoles}},
    };
    for (const Row& row : rows) {
        const QBrush brush(variableColor(QString::fromLatin1(row.variable)));
        for (QPalette::ColorRole role : row.roles) {
            if (role == QPalette::NColorRoles)
                continue;
            if (row.disabled)
                copy.setBrush(QPalette::Disabled, role, brush);
            else
                copy.setBrush(role, brush);
        }
    }
    palette = copy;
}

void NQUStyleCore::polish(QWidget* widget)
{
    const quint32 features = m_core->features;
    if ((features & NQUStyle::featCore) && !widget->property(kIgnore).toBool()
        && !widget->property(kEffective).toBool())
        widget->setProperty(kEffective, m_core->applyQss(widget));

    const Qt::WindowType type = widget->windowType();
    const Qt::WindowFlags flags = widget->windowFlags();
    if ((features & NQUStyle::featTweakWindow) && (type == Qt::Window || type == Qt::Dialog)
        && (flags & Qt::WindowTitleHint) && !(flags & Qt::FramelessWindowHint)
        && !widget->property(kWinIgnore).toBool() && !widget->property(kWinEffective).toBool())
        widget->setProperty(kWinEffective, NQUWindowHelper::install(widget));

    if (features & NQUStyle::featTweakAppearance) {
        QStyle* native = m_core->baseStyles.value(QStringLiteral("native")).first;
        if (native && widget->style() == native && !widget->property(kDarkIgnore).toBool())
            NQUAppearanceHelper::install(widget);
    }
}

void NQUStyleCore::unpolish(QApplication*)
{
    disconnectObserver();
}

void NQUStyleCore::unpolish(QWidget* widget)
{
    if (widget->property(kEffective).toBool()) {
        widget->setProperty(kEffective, false);
        widget->setStyleSheet(QString());
    }
    if (widget->property(kWinEffective).toBool()) {
        NQUWindowHelper::uninstall(widget);
        widget->setProperty(kWinEffective, false);
    }
}

void NQUStyleCore::refreshWindow(QWidget* window)
{
    if (window->property(kWinEffective).toBool())
        NQUWindowHelper::update(window);
}

void NQUStyleCore::rebuildGlobalVariables()
{
    m_core->rebuildGlobalVariables(false);
    Q_EMIT repolishIfNeeded();
}
