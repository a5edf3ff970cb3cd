/*
 * Keeps two translators, one for the program's texts and one for Qt's, and swaps both when a
 * language is loaded. Each successful load is installed in the application, so tr() uses it. The
 * lookup methods ask one translator directly and fall back to the text they were given, so they
 * also work before the first load.
 */
#include "qt-core/Components/NVQTTranslationManager.h"

#include "qt-core/Components/NVQTApplicationInformation.h"
#include "qt-core/Components/NVQTLog.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

#include <memory>

NPL_DBG_MODULE("NVQTTranslationManager");

NVQTTranslationManager* NVQTTranslationManager::GetInstance() {
    static const std::unique_ptr<NVQTTranslationManager> instance(new NVQTTranslationManager);
    return instance.get();
}

void NVQTTranslationManager::LoadLocalizations(const std::string& code) {
    // Deleting a translator also uninstalls it.
    delete mApplicationTranslator;
    delete mQtTranslator;
    mApplicationTranslator = mQtTranslator = nullptr;

    // An empty code takes the system's locale; "de" becomes a locale whose name() is "de_DE", the
    // form used for the checks and file names below.
    const QLocale locale = code.empty() ? QLocale::system() : QLocale(QString::fromUtf8(code.c_str()));
    const QString name = locale.name();

    mApplicationTranslator = new QTranslator(this);
    const QString folder = QString::fromStdString(NVQTApplicationInformation::GetTranslationsFolderPath());
    // File name and prefix are empty, so files are found by language name alone, such as "de.qm",
    // with Qt trying the locale's interface languages in turn.
    if (mApplicationTranslator->load(locale, QString(), QString(), folder)) {
        QCoreApplication::installTranslator(mApplicationTranslator);
    } else if (!name.startsWith(QLatin1String("en"))) {
        // For a name such as "en_US" this branch is skipped: the translator stays set but empty
        // and uninstalled, its lookups find nothing, and the source text is returned.
        delete mApplicationTranslator;
        mApplicationTranslator = nullptr;
        NVQT_LOG("Could not load the '%s' localization", name.toUtf8().constData());
    }

    mQtTranslator = new QTranslator(this);
    // Qt shortens the name at underscores when a file is missing, so "qt_de_DE" can still find
    // "qt_de.qm".
    if (mQtTranslator->load(QStringLiteral("qt_") + name, QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
        QCoreApplication::installTranslator(mQtTranslator);
    } else {
        delete mQtTranslator;
        mQtTranslator = nullptr;
        NVQT_LOG("Could not load the Qt '%s' localization", name.toUtf8().constData());
    }
}

QString NVQTTranslationManager::GetLocalizationFromContext(const char* context, const QString& text) const {
    if (mApplicationTranslator) {
        // No disambiguation and no plural count (-1) are passed. An empty result means that there
        // is no entry.
        const QString translated = mApplicationTranslator->translate(context, text.toUtf8().constData(), nullptr, -1);
        if (!translated.isEmpty()) return translated;
    }
    return text;
}

QString NVQTTranslationManager::GetLocalizationFromQShortcutContext(const QString& text) const {
    if (mQtTranslator) {
        const QString translated = mQtTranslator->translate("QShortcut", text.toUtf8().constData(), nullptr, -1);
        if (!translated.isEmpty()) return translated;
    }
    return text;
}

QTranslator* NVQTTranslationManager::GetTranslator() const {
    return mApplicationTranslator ? mApplicationTranslator : mQtTranslator;
}
