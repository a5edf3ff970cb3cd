// Picks the interface language at start-up and loads its translations.
// Threads: GUI thread.
#pragma once

#include <QString>

#include <string>

class NVTSTranslationManager {
public:
    // The debug override of the preferences, else the system's first preferred language.
    static void LoadLocalizations();
    // The language LoadLocalizations loads.
    static std::string PreferredLanguageCode();
    // The language part of a preferred-language tag ("pt-BR" gives "pt"); every Chinese
    // variant gives "zh_CN"; empty for an empty tag.
    static std::string LanguageCodeForPreferredLanguage(const QString& tag);
};
