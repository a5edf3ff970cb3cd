/*
 * Builds a user-agent text of five fields in fixed order, separated by spaces: application,
 * browser, system, hardware and locale. Values stored with SetData take precedence in GetHeader,
 * and empty ones are replaced by defaults drawn from the application, the platform and Qt's locale
 * data. DefaultUserAgent is static and uses the defaults alone, so it does not reflect anything
 * set on an instance.
 */
#include "qt-core/Components/NVQTUserAgent.h"

#include "portable-core/log/DebugPrint.h"
#include "portable-core/system/PlatformInfo.h"
#include "qt-core/Components/NVQTApplicationInformation.h"

#include <QCoreApplication>
#include <QLocale>
#include <QStringList>

NPL_DBG_MODULE("NVQTUserAgent");

namespace {

// "sysctl.proc_translated": 1 when the process runs translated, 0 when not or when the system
// does not know the setting, -1 when it cannot be read.
int is_translated() {
    const auto value = NplPlatformInfo::GetInt64("sysctl.proc_translated");
    // The lookup yields an optional, and an empty one becomes -1, which keeps a failed read apart
    // from a plain 0.
    return value ? int(*value) : -1;
}

QString orDefault(const QString& value, const QString& fallback) { return value.isEmpty() ? fallback : value; }

}  // namespace

NVQTUserAgent::NVQTUserAgent(QObject* parent) : QObject(parent) {}

void NVQTUserAgent::SetData(DataRole role, const QString& text) {
    // The role selects the entry in mData, so a value outside the known range is dropped before it
    // is used. Storing an empty text brings the default back.
    if (role >= ApplicationName && role <= LocaleData) mData[role] = text;
}

QString NVQTUserAgent::application() const {
    return orDefault(value(ApplicationName), defaultAppName()) + "/" +
           orDefault(value(ApplicationVersion), defaultAppVersion());
}

QString NVQTUserAgent::browser() const {
    // Name and version count only as a pair, with no default: a browser name without a version
    // gives "-".
    if (value(BrowserName).isEmpty() || value(BrowserVersion).isEmpty()) return "-";
    return value(BrowserName) + "/" + value(BrowserVersion);
}

QString NVQTUserAgent::OS() const {
    return orDefault(value(OSName), defaultOSName()) + "/" + orDefault(value(OSVersion), defaultOSVersion());
}

QString NVQTUserAgent::hardware() const {
    return orDefault(value(HardwareName), defaultHardwareName()) + "/" +
           orDefault(value(HardwareDescription), defaultHardwareDescription());
}

QString NVQTUserAgent::locale() const { return "locale/" + orDefault(value(LocaleData), defaultLocale()); }

QString NVQTUserAgent::GetHeader(InfoFlags flags) const {
    const QString dash = "-";
    // A field that was not asked for becomes a dash, so positions stay fixed for a reader that
    // splits at spaces. With only the application and system flags, values "MyApp", "2.0", "macOS"
    // and "14.1" give "MyApp/2.0 - macOS/14.1 - -".
    return QStringList{flags & InfoApplication ? application() : dash, flags & InfoBrowser ? browser() : dash,
                       flags & InfoOS ? OS() : dash, flags & InfoHardware ? hardware() : dash,
                       flags & InfoLocale ? locale() : dash}
        .join(' ');
}

QString NVQTUserAgent::DefaultUserAgent(InfoFlags flags) {
    const QString dash = "-";
    return QStringList{
        flags & InfoApplication ? defaultAppName() + "/" + defaultAppVersion() : dash,
        flags & InfoBrowser ? defaultBrowserName() + "/" + defaultBrowserVersion() : dash,
        flags & InfoOS ? defaultOSName() + "/" + defaultOSVersion() : dash,
        flags & InfoHardware ? defaultHardwareName() + "/" + defaultHardwareDescription() : dash,
        flags & InfoLocale ? "locale/" + defaultLocale() : dash,
    }
        .join(' ');
}

// Spaces separate the fields, so they are taken out of the name: "My App" becomes "MyApp". This
// covers the default only; a name given to SetData is used as it is.
QString NVQTUserAgent::defaultAppName() { return QCoreApplication::applicationName().remove(' '); }

QString NVQTUserAgent::defaultAppVersion() {
    return QString::fromUtf8(NVQTApplicationInformation::GetApplicationVersionString(true).c_str());
}

QString NVQTUserAgent::defaultBrowserName() { return {}; }

QString NVQTUserAgent::defaultBrowserVersion() { return {}; }

QString NVQTUserAgent::defaultOSName() { return "macOS"; }

QString NVQTUserAgent::defaultOSVersion() {
    return QString::fromUtf8(NVQTApplicationInformation::GetOperatingSystemVersionString().c_str());
}

QString NVQTUserAgent::defaultHardwareName() { return "cpu"; }

// Only a definite 1 reports translation; 0 and a failed read (-1) both give the plain text.
QString NVQTUserAgent::defaultHardwareDescription() { return is_translated() == 1 ? "x86_64_on_arm64" : "x86_64"; }

QString NVQTUserAgent::defaultLocale() {
    const QString language = QString::fromUtf8(NVQTApplicationInformation::GetApplicationLanguage().c_str());
    QString region;
    // The language is the application's, but the region comes from the system's territory: the
    // first locale that Qt lists for it is taken, whatever its language.
    const QList<QLocale> locales =
        QLocale::matchingLocales(QLocale::AnyLanguage, QLocale::AnyScript, QLocale::system().territory());
    if (!locales.isEmpty()) {
        const QStringList parts = locales.first().bcp47Name().split('-');
        // Only a tag of exactly two parts yields a region: "en-GB" gives "GB", while "de" or a
        // three-part tag such as "zh-Hant-TW" gives "?". With no matching locale the region stays
        // empty and the result ends in the hyphen.
        region = parts.size() == 2 ? parts[1] : QStringLiteral("?");
    }
    return language + "-" + region;
}
