// The User-Agent text of the program's HTTP requests: five fields naming the application and
// its version, a browser, the operating system and its version, the processor architecture and
// the interface locale, separated by single spaces; a field left out is "-". An instance lets a
// caller replace any of the nine values first, and a subclass any of the five fields.
//
// Threads: the static operations hold no state (any thread); an instance is used by one thread.
#pragma once

#include <QFlags>
#include <QObject>
#include <QString>

class NVQTUserAgent : public QObject {
    Q_OBJECT
public:
    enum DataRole {
        ApplicationName = 0,
        ApplicationVersion = 1,
        BrowserName = 2,
        BrowserVersion = 3,
        OSName = 4,
        OSVersion = 5,
        HardwareName = 6,
        HardwareDescription = 7,
        LocaleData = 8,
    };
    Q_ENUM(DataRole)
    enum InfoFlag {
        InfoApplication = 0x1,
        InfoBrowser = 0x2,
        InfoOS = 0x4,
        InfoHardware = 0x8,
        InfoLocale = 0x10,
    };
    Q_DECLARE_FLAGS(InfoFlags, InfoFlag)
    Q_FLAG(InfoFlags)

    explicit NVQTUserAgent(QObject* parent = nullptr);

    // Stores the text for the role; any other role value is ignored.
    void SetData(DataRole role, const QString& text);
    // The text of this instance, through the (overridable) field accessors.
    QString GetHeader(InfoFlags flags) const;
    // The text from the system's values alone; the program's requests use 0x1D.
    static QString DefaultUserAgent(InfoFlags flags);

    // The fields; a value counts as set when SetData stored a non-empty text for it.
    virtual QString application() const;  // name "/" version
    virtual QString browser() const;      // name "/" version when both are set, else "-"
    virtual QString OS() const;           // name "/" version
    virtual QString hardware() const;     // name "/" description
    virtual QString locale() const;       // "locale/" + locale data

    static QString defaultAppName();      // the application name without spaces
    static QString defaultAppVersion();   // the raw version
    static QString defaultBrowserName();  // empty
    static QString defaultBrowserVersion();
    static QString defaultOSName();       // "macOS": the maker's services know only that name
    static QString defaultOSVersion();
    static QString defaultHardwareName();  // "cpu"
    // "x86_64_on_arm64" when the process runs translated on an arm64 processor, else "x86_64".
    static QString defaultHardwareDescription();
    // The interface language, "-", and the region of the system's territory ("?" when the
    // first locale of that territory names none, empty when there is none).
    static QString defaultLocale();

private:
    QString value(DataRole role) const { return mData[role]; }
    QString mData[9];
};

Q_DECLARE_OPERATORS_FOR_FLAGS(NVQTUserAgent::InfoFlags)
