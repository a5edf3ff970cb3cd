// One crash-report breadcrumb: a short record of what the program was doing that travels with
// a later crash report. The object is a description; AddToSentry records it (as often as wished,
// each time with the time stamp and thread id of that moment when asked for).
//
// Threads: any thread, one object at a time on one thread; recording goes straight to the crash
// reporter, which is thread-safe.
#pragma once

#include <cstdint>
#include <map>
#include <string>

class NVTSSentryBreadcrumb {
public:
    enum Type : int32_t { TypeDefault = 0, TypeInfo = 1, TypeError = 2, TypeUser = 3 };
    enum Category : int32_t { CategoryNone = 0, CategoryClick = 1 };
    enum Level : int32_t {
        LevelNone = 0,
        LevelFatal = 1,
        LevelError = 2,
        LevelWarning = 3,
        LevelInfo = 4,
        LevelDebug = 5,
    };

    NVTSSentryBreadcrumb() = default;
    explicit NVTSSentryBreadcrumb(const std::string& message) : mMessage(message) {}

    void SetMessage(const std::string& message) { mMessage = message; }
    void SetType(Type type) { mType = type; }
    void SetCategory(Category category) { mCategory = category; }
    void SetLevel(Level level) { mLevel = level; }
    void SetData(const std::map<std::string, std::string>& data) { mData = data; }
    // The time and the thread are those of each later recording.
    void AddNowTimestamp() { mAddTimestamp = true; }
    void AddThreadId() { mAddThreadId = true; }

    void AddToSentry() const;

    // The texts the report carries; a value outside its table gives "".
    static std::string ToString(Type type);
    static std::string ToString(Category category);
    static std::string ToString(Level level);

    // Records a breadcrumb that holds only the message.
    static void AddMessageBreadcrumb(const std::string& message);

private:
    Type mType = TypeDefault;
    Category mCategory = CategoryNone;
    Level mLevel = LevelNone;
    std::string mMessage;
    std::map<std::string, std::string> mData;
    bool mAddTimestamp = false;
    bool mAddThreadId = false;
};
