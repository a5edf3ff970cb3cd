/*
 * Keeps preferences in one QSettings object and converts between the callers' UTF-8 strings and
 * Qt's types. The typed getters and setters work on single top-level keys, and the named
 * preferences are thin calls to them with fixed keys. A nested dictionary is stored as one value
 * under its top-level key, so a change inside it reads the maps along the path, alters the
 * innermost one, packs them together again and writes the whole value back.
 */
#include "qt-core/Components/NVQTPreferenceBase.h"

#include "qt-core/Components/NVQTLog.h"

NPL_DBG_MODULE("NVQTPreferenceBase");

namespace {

// Not owned: constructors set it and the destructor of the registered instance clears it.
NVQTPreferenceBase* gInstance = nullptr;

// These strings are the stored names: changing one makes the values users already have under it
// unreachable.
const char* const kWindowGeometryKey = "wndGeometry";
const char* const kNumberOfLaunchKey = "NUMBER_OF_LAUNCH";
const char* const kHasBeenLaunchedBeforeKey = "hasBeenLaunchedBefore";
const char* const kDontShowAlertOnQuitKey = "msg_box_quit_dont_show_again";
const char* const kPreferredLanguageKey = "preferred_localized_language";
const char* const kSkipVersionKey = "sw_update_skip_this_ver";
const char* const kBackgroundCheckDisabledKey = "background_check_for_update_disabled";
const char* const kForceUsageTrackingKey = "force_immediate_usage_tracking";

// Also used for text values, not only for keys. The length is passed along, so an embedded null
// character does not cut the text short.
QString key(const std::string& text) { return QString::fromUtf8(text.data(), qsizetype(text.size())); }

std::string utf8(const QString& text) { return text.toUtf8().toStdString(); }

}  // namespace

// A later instance takes over the registration without notice.
NVQTPreferenceBase::NVQTPreferenceBase() { gInstance = this; }

NVQTPreferenceBase::NVQTPreferenceBase(QSettings::Scope scope, const std::string& organization,
                                       const std::string& application)
    : mSettings(QSettings::NativeFormat, scope, key(organization), key(application)) {
    gInstance = this;
}

// Forgets the registration it holds: a user reaching for the preferences after they are gone
// finds none instead of a destroyed object.
NVQTPreferenceBase::~NVQTPreferenceBase() {
    // With A constructed before B, destroying A leaves B registered; destroying B leaves none,
    // even if A still lives.
    if (gInstance == this) gInstance = nullptr;
}

NVQTPreferenceBase* NVQTPreferenceBase::GetInstance() { return gInstance; }

std::string NVQTPreferenceBase::GetPreferenceFilePath() const { return utf8(mSettings.fileName()); }

// A nested dictionary appears here as its top-level key only, since it is a single value.
QStringList NVQTPreferenceBase::GetAllKeys() const { return mSettings.allKeys(); }

// The default serves a missing key only. A stored text counts as false when it is empty, "0" or
// "false", and as true otherwise.
bool NVQTPreferenceBase::GetBool(const std::string& k, bool defaultValue) const {
    return mSettings.value(key(k), QVariant(defaultValue)).toBool();
}

void NVQTPreferenceBase::SetBool(const std::string& k, bool value) { mSettings.setValue(key(k), QVariant(value)); }

// Stored text is converted: "12" gives 12, while "abc" gives 0 and not the default.
int NVQTPreferenceBase::GetInt(const std::string& k, int defaultValue) const {
    return mSettings.value(key(k), QVariant(defaultValue)).toInt();
}

void NVQTPreferenceBase::SetInt(const std::string& k, int value) { mSettings.setValue(key(k), QVariant(value)); }

double NVQTPreferenceBase::GetDouble(const std::string& k, double defaultValue) const {
    return mSettings.value(key(k), QVariant(defaultValue)).toDouble();
}

void NVQTPreferenceBase::SetDouble(const std::string& k, double value) { mSettings.setValue(key(k), QVariant(value)); }

std::string NVQTPreferenceBase::GetString(const std::string& k, const std::string& defaultValue) const {
    return utf8(mSettings.value(key(k), QVariant(key(defaultValue))).toString());
}

void NVQTPreferenceBase::SetString(const std::string& k, const std::string& value) {
    mSettings.setValue(key(k), QVariant(key(value)));
}

// A missing key and a value that is no map both give an empty map, which the dictionary methods
// rely on.
QVariantMap NVQTPreferenceBase::GetMap(const std::string& k) const { return mSettings.value(key(k)).toMap(); }

// Replaces the whole stored map; entries absent from value are gone.
void NVQTPreferenceBase::SetMap(const std::string& k, const QVariantMap& value) {
    mSettings.setValue(key(k), QVariant(value));
}

void NVQTPreferenceBase::SetValue(const std::string& k, const QVariant& value) { mSettings.setValue(key(k), value); }

void NVQTPreferenceBase::Remove(const std::string& k) { mSettings.remove(key(k)); }

// The bytes go in and out unchanged; a missing key gives an empty array.
QByteArray NVQTPreferenceBase::GetWindowsCredentials(const std::string& k) const {
    return mSettings.value(key(k)).toByteArray();
}

void NVQTPreferenceBase::SetWindowsCredentials(const std::string& k, const QByteArray& sealed) {
    mSettings.setValue(key(k), QVariant(sealed));
}

void NVQTPreferenceBase::RemoveWindowsCredentials(const std::string& k) { Remove(k); }

// The invalid QVariant passed as default turns into an empty array for a window without a record.
QByteArray NVQTPreferenceBase::GetWindowGeometry(const std::string& windowKey) const {
    return GetValueInDict(std::string(kWindowGeometryKey), windowKey, QVariant()).toByteArray();
}

// The records of all windows share one map, so it is read, extended and written back whole;
// storing only the new record would drop those of the other windows.
void NVQTPreferenceBase::SetWindowGeometry(const std::string& windowKey, const QByteArray& record) {
    QVariantMap map = GetMap(kWindowGeometryKey);
    map.insert(key(windowKey), QVariant(record));
    SetValue(kWindowGeometryKey, QVariant(map));
}

// Nothing is counted here: the caller passes the new total to the setter.
int NVQTPreferenceBase::GetNumberOfFailedLaunches() const { return GetInt(kNumberOfLaunchKey, 0); }
void NVQTPreferenceBase::SetNumberOfFailedLaunches(int count) { SetInt(kNumberOfLaunchKey, count); }
bool NVQTPreferenceBase::GetHasBeenLaunchedBefore() const { return GetBool(kHasBeenLaunchedBeforeKey, false); }
void NVQTPreferenceBase::SetHasBeenLaunchedBefore(bool launched) { SetBool(kHasBeenLaunchedBeforeKey, launched); }
bool NVQTPreferenceBase::GetDontShowAlertOnQuit() const { return GetBool(kDontShowAlertOnQuitKey, false); }
void NVQTPreferenceBase::SetDontShowAlertOnQuit(bool dontShow) { SetBool(kDontShowAlertOnQuitKey, dontShow); }
// An empty result stands for a missing key as well as for a stored empty text.
std::string NVQTPreferenceBase::GetDebugLocalizedLanguageCode() const { return GetString(kPreferredLanguageKey, ""); }
std::string NVQTPreferenceBase::GetSkipVersion() const { return GetString(kSkipVersionKey, ""); }
void NVQTPreferenceBase::SetSkipVersion(const std::string& version) { SetString(kSkipVersionKey, version); }
bool NVQTPreferenceBase::IsBackgroundCheckForUpdatesDisabled() const {
    return GetBool(kBackgroundCheckDisabledKey, false);
}
void NVQTPreferenceBase::SetBackgroundCheckForUpdatesDisabled(bool disabled) {
    SetBool(kBackgroundCheckDisabledKey, disabled);
}
bool NVQTPreferenceBase::GetForceImmediateUsageTracking() const { return GetBool(kForceUsageTrackingKey, false); }

// For the path a, b, c the result is the map at a, the map at b inside it and the map at c inside
// that, one per path element. They are copies: changing one has no effect on the settings or on
// its neighbours until PackNestedMap joins them.
QList<QVariantMap> NVQTPreferenceBase::UnpackNestedMap(const std::vector<std::string>& path) const {
    QList<QVariantMap> maps;
    if (path.empty()) return maps;
    maps.append(GetMap(path.front()));
    for (size_t i = 1; i < path.size(); ++i) maps.append(maps.back().value(key(path[i])).toMap());
    return maps;
}

// Works from the innermost map outwards and uses up its by-value arguments. For maps A, B and path
// a, b, B is taken first and inserted into A under b, then A is returned. The first path element
// is not used; the caller stores the result under it. Both lists must have the same length, as
// UnpackNestedMap delivers them.
QVariantMap NVQTPreferenceBase::PackNestedMap(QList<QVariantMap> maps, std::vector<std::string> path) const {
    if (maps.isEmpty()) return {};
    QVariantMap result = maps.takeLast();
    while (!maps.isEmpty()) {
        QVariantMap parent = maps.takeLast();
        parent.insert(key(path.back()), QVariant(result));
        path.pop_back();
        result = parent;
    }
    return result;
}

// Missing levels are created on the way. With path a, b, key k and value 5 on an empty store, two
// empty maps are unpacked, the inner one gets k = 5, and a is written as a map holding b. A
// non-map value at b would count as an empty map and be replaced.
void NVQTPreferenceBase::SetValueInDict(const std::vector<std::string>& path, const std::string& k,
                                        const QVariant& value) {
    if (path.empty()) return;
    if (k.empty()) {
        NVQT_LOG("Trying to set a value with an empty key.");
        return;
    }
    QList<QVariantMap> maps = UnpackNestedMap(path);
    maps.last().insert(key(k), value);
    mSettings.setValue(key(path.front()), QVariant(PackNestedMap(maps, path)));
}

// Takes a braced path: with two string literals in the braces, both the vector and the string
// overload could match, and this one is preferred. The explicit vector then selects the overload
// that does the work.
void NVQTPreferenceBase::SetValueInDict(std::initializer_list<std::string> path, const std::string& k,
                                        const QVariant& value) {
    SetValueInDict(std::vector<std::string>(path), k, value);
}

void NVQTPreferenceBase::SetValueInDict(const std::string& path, const std::string& k, const QVariant& value) {
    SetValueInDict(std::vector<std::string>{path}, k, value);
}

// The default is returned when the leaf or a map above it is missing; a leaf of an unexpected type
// is returned as it is.
QVariant NVQTPreferenceBase::GetValueInDict(const std::vector<std::string>& path, const std::string& k,
                                            const QVariant& defaultValue) const {
    if (path.empty()) return defaultValue;
    if (k.empty()) {
        NVQT_LOG("Trying to access a value with an empty key. Return default.");
        return defaultValue;
    }
    return UnpackNestedMap(path).last().value(key(k), defaultValue);
}

QVariant NVQTPreferenceBase::GetValueInDict(std::initializer_list<std::string> path, const std::string& k,
                                            const QVariant& defaultValue) const {
    return GetValueInDict(std::vector<std::string>(path), k, defaultValue);
}

QVariant NVQTPreferenceBase::GetValueInDict(const std::string& path, const std::string& k,
                                            const QVariant& defaultValue) const {
    return GetValueInDict(std::vector<std::string>{path}, k, defaultValue);
}

// Writes the path back even when the key was absent: with nothing stored, path a, b leaves a map
// at a that holds an empty map at b.
void NVQTPreferenceBase::RemoveItemInDict(const std::vector<std::string>& path, const std::string& k) {
    if (path.empty()) return;
    QList<QVariantMap> maps = UnpackNestedMap(path);
    maps.last().remove(key(k));
    mSettings.setValue(key(path.front()), QVariant(PackNestedMap(maps, path)));
}

void NVQTPreferenceBase::RemoveItemInDict(std::initializer_list<std::string> path, const std::string& k) {
    RemoveItemInDict(std::vector<std::string>(path), k);
}

void NVQTPreferenceBase::RemoveItemInDict(const std::string& path, const std::string& k) {
    RemoveItemInDict(std::vector<std::string>{path}, k);
}
