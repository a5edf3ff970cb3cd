/*
 * Turns the stored description into a value tree of the crash reporter and records it. AddToSentry
 * builds that tree anew on each call and leaves out the keys whose field is unset, so one object
 * can be changed and recorded repeatedly. The ToString overloads supply the texts for type,
 * category and level.
 */
#include "app-services/NVTSSentryBreadcrumb.h"

#include "crash-reporting/sentry.h"
#include "portable-core/log/DebugPrint.h"
#include "portable-core/threads/ThreadIds.h"

#include <chrono>
#include <unordered_map>

namespace {

// Serves all three enums through one key type. A missing value gives an empty string, where the
// table's at() would throw.
template <class E>
std::string lookUp(const std::unordered_map<int32_t, std::string>& table, E value)
{
    const auto found = table.find(static_cast<int32_t>(value));
    return found != table.end() ? found->second : std::string();
}

// Seconds since 1970 cut to whole milliseconds.
double nowSeconds()
{
    const auto micros =
        std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::system_clock::now().time_since_epoch())
            .count();
    // The integer division drops the microseconds before the conversion: 1234567 becomes 1234,
    // then 1.234.
    return static_cast<double>(micros / 1000) / 1000.0;
}

}  // namespace

std::string NVTSSentryBreadcrumb::ToString(Type type)
{
    static const std::unordered_map<int32_t, std::string> table = {
        {TypeDefault, "default"}, {TypeInfo, "info"}, {TypeError, "error"}, {TypeUser, "user"}};
    return lookUp(table, type);
}

std::string NVTSSentryBreadcrumb::ToString(Category category)
{
    static const std::unordered_map<int32_t, std::string> table = {{CategoryNone, ""}, {CategoryClick, "click"}};
    return lookUp(table, category);
}

std::string NVTSSentryBreadcrumb::ToString(Level level)
{
    static const std::unordered_map<int32_t, std::string> table = {
        {LevelNone, ""},         {LevelFatal, "fatal"}, {LevelError, "error"},
        {LevelWarning, "warning"}, {LevelInfo, "info"},   {LevelDebug, "debug"}};
    return lookUp(table, level);
}

void NVTSSentryBreadcrumb::AddToSentry() const
{
    // The type is sent even when it is the default, while an empty message is passed as null.
    sentry_value_t crumb =
        sentry_value_new_breadcrumb(ToString(mType).c_str(), mMessage.empty() ? nullptr : mMessage.c_str());
    if (mCategory != CategoryNone) {
        // A click belongs with type user; any other pairing is still recorded as it is.
        dbgCheckAssertion(mType == TypeUser, __PRETTY_FUNCTION__, __FILE__, __LINE__);
        sentry_value_set_by_key(crumb, "category", sentry_value_new_string(ToString(mCategory).c_str()));
    }
    // LevelNone leaves the key out instead of sending its empty text.
    if (mLevel != LevelNone)
        sentry_value_set_by_key(crumb, "level", sentry_value_new_string(ToString(mLevel).c_str()));
    if (!mData.empty()) {
        sentry_value_t data = sentry_value_new_object();
        for (const auto& [key, value] : mData)
            sentry_value_set_by_key(data, key.c_str(), sentry_value_new_string(value.c_str()));
        sentry_value_set_by_key(crumb, "data", data);
    }
    if (mAddTimestamp)
        sentry_value_set_by_key(crumb, "timestamp", sentry_value_new_double(nowSeconds()));
    if (mAddThreadId)
        sentry_value_set_by_key(crumb, "thread-id", sentry_value_new_int32(NplThreading_GetThreadId()));
    // Takes over the crumb together with the values nested in it, so nothing is released here.
    sentry_add_breadcrumb(crumb);
}

void NVTSSentryBreadcrumb::AddMessageBreadcrumb(const std::string& message)
{
    // The temporary keeps the default fields, so the type goes out as "default" without level,
    // category or data.
    NVTSSentryBreadcrumb(message).AddToSentry();
}
