// The program's single store of user preferences: a typed layer over one QSettings object in
// the platform's native format, reachable through GetInstance (the most recently constructed
// instance while it lives; null after its destruction). Keys are UTF-8. Besides flat keys it keeps nested
// dictionaries: a path (p0, p1, ..., pn) names the map stored under the top-level key p0, the
// map under p1 inside it, and so on; the leaf lives under its own key in the innermost map. A
// missing or non-map value at any level counts as an empty map.
//
// Values reach the file when QSettings synchronises (periodically and on destruction).
// Threads: GUI thread.
#pragma once

#include <QSettings>
#include <QStringList>
#include <QVariant>

#include <initializer_list>
#include <string>
#include <vector>

class NVQTPreferenceBase {
public:
    // User scope, native format, organisation and application names from QCoreApplication.
    NVQTPreferenceBase();
    NVQTPreferenceBase(QSettings::Scope scope, const std::string& organization, const std::string& application);
    virtual ~NVQTPreferenceBase();

    static NVQTPreferenceBase* GetInstance();  // null before the first construction

    std::string GetPreferenceFilePath() const;
    QStringList GetAllKeys() const;

    // Typed values: a missing key gives the default, a value of another type the type's zero.
    bool GetBool(const std::string& key, bool defaultValue) const;
    void SetBool(const std::string& key, bool value);
    int GetInt(const std::string& key, int defaultValue) const;
    void SetInt(const std::string& key, int value);
    double GetDouble(const std::string& key, double defaultValue) const;
    void SetDouble(const std::string& key, double value);
    std::string GetString(const std::string& key, const std::string& defaultValue) const;
    void SetString(const std::string& key, const std::string& value);
    QVariantMap GetMap(const std::string& key) const;
    void SetMap(const std::string& key, const QVariantMap& value);
    void SetValue(const std::string& key, const QVariant& value);
    void Remove(const std::string& key);  // the key and, for a group, everything below it
    // Bytes already sealed by the platform's secret store: the preferences file is plain text.
    // No caller here.
    QByteArray GetWindowsCredentials(const std::string& key) const;
    void SetWindowsCredentials(const std::string& key, const QByteArray& sealed);
    void RemoveWindowsCredentials(const std::string& key);

    // The library's own keys.
    QByteArray GetWindowGeometry(const std::string& windowKey) const;  // in "wndGeometry"
    void SetWindowGeometry(const std::string& windowKey, const QByteArray& record);
    int GetNumberOfFailedLaunches() const;
    void SetNumberOfFailedLaunches(int count);
    bool GetHasBeenLaunchedBefore() const;
    void SetHasBeenLaunchedBefore(bool launched);
    bool GetDontShowAlertOnQuit() const;
    void SetDontShowAlertOnQuit(bool dontShow);
    std::string GetDebugLocalizedLanguageCode() const;  // overrides the system's language
    std::string GetSkipVersion() const;
    void SetSkipVersion(const std::string& version);
    bool IsBackgroundCheckForUpdatesDisabled() const;
    void SetBackgroundCheckForUpdatesDisabled(bool disabled);
    bool GetForceImmediateUsageTracking() const;

    // Nested dictionaries. An empty path is ignored; an empty key is logged and ignored by the
    // setter and the getter (which then answers the default).
    void SetValueInDict(const std::vector<std::string>& path, const std::string& key, const QVariant& value);
    void SetValueInDict(std::initializer_list<std::string> path, const std::string& key, const QVariant& value);
    void SetValueInDict(const std::string& path, const std::string& key, const QVariant& value);
    QVariant GetValueInDict(const std::vector<std::string>& path, const std::string& key,
                            const QVariant& defaultValue) const;
    QVariant GetValueInDict(std::initializer_list<std::string> path, const std::string& key,
                            const QVariant& defaultValue) const;
    QVariant GetValueInDict(const std::string& path, const std::string& key, const QVariant& defaultValue) const;
    // Maps that become empty stay in place.
    void RemoveItemInDict(const std::vector<std::string>& path, const std::string& key);
    void RemoveItemInDict(std::initializer_list<std::string> path, const std::string& key);
    void RemoveItemInDict(const std::string& path, const std::string& key);

protected:
    // The maps along the path, from the top-level map down to the innermost one.
    QList<QVariantMap> UnpackNestedMap(const std::vector<std::string>& path) const;
    // Stores each map into its parent under the path's elements; answers the top-level map.
    QVariantMap PackNestedMap(QList<QVariantMap> maps, std::vector<std::string> path) const;

private:
    QSettings mSettings;
};
