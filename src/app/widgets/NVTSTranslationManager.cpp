/*
 * Turns a preference or system setting into a language code and has the translation manager load
 * it. LoadLocalizations asks PreferredLanguageCode, which sends only the system's tag through
 * LanguageCodeForPreferredLanguage.
 */
#include "app/widgets/NVTSTranslationManager.h"

#include "qt-core/Components/NVQTPreferenceBase.h"
#include "qt-core/Components/NVQTTranslationManager.h"

#include <QLocale>

std::string NVTSTranslationManager::LanguageCodeForPreferredLanguage(const QString& tag)
{
    if (tag.isEmpty())
        return {};
    const QLocale locale(tag);
    QString code = QLocale::languageToCode(locale.language());
    code.replace(QLatin1Char('-'), QLatin1Char('_'));
    if (code == QLatin1String("zh"))
        code = QStringLiteral("zh_CN");
    return code.toStdString();
}

std::string NVTSTranslationManager::PreferredLanguageCode()
{
    std::string language;
    // A debug code is used exactly as stored, without being shortened, so it must already be in
    // the form the translation manager expects.
    if (NVQTPreferenceBase* preferences = NVQTPreferenceBase::GetInstance())
        language = preferences->GetDebugLocalizedLanguageCode();
    if (language.empty()) {
        // When the system lists no language either, the result stays empty.
        const QStringList preferred = QLocale::system().uiLanguages();
        if (!preferred.isEmpty())
            language = LanguageCodeForPreferredLanguage(preferred.first());
    }
    return language;
}

void NVTSTranslationManager::LoadLocalizations()
{
    NVQTTranslationManager::GetInstance()->LoadLocalizations(PreferredLanguageCode());
}
