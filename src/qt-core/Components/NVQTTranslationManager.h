// Loads and installs the interface translations: the program's own file for a language from
// the bundle's translations folder, and Qt's translation of its standard texts. Views ask it
// for texts of their own contexts and for the names of shortcut keys.
//
// Threads: GUI thread.
#pragma once

#include <QObject>
#include <QString>

#include <string>

class QTranslator;

class NVQTTranslationManager : public QObject {
    Q_OBJECT
public:
    // Made on first use, destroyed at program exit.
    static NVQTTranslationManager* GetInstance();

    // A Qt locale name ("de", "zh_CN"); empty for the system's language. A missing program file
    // is logged, except for English, the language of the source texts; a missing Qt file is
    // logged. Translators of an earlier call are replaced.
    void LoadLocalizations(const std::string& code);
    // The program's translation of the text in the context, or the text itself.
    QString GetLocalizationFromContext(const char* context, const QString& text) const;
    // Qt's translation of a key name ("Ctrl") in the context "QShortcut", or the text itself.
    QString GetLocalizationFromQShortcutContext(const QString& text) const;
    // The program's translator, else Qt's; null when neither was loaded.
    QTranslator* GetTranslator() const;

private:
    NVQTTranslationManager() = default;

    QTranslator* mApplicationTranslator = nullptr;
    QTranslator* mQtTranslator = nullptr;
};
