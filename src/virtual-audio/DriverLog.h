#pragma once
// The driver's one log function. Lines go to the system log (syslog here) at debug, info or
// error level, cut at 512 bytes. Any thread except the IO threads' real-time paths, which log
// only on refusals.

#include <syslog.h>

namespace tva {

enum class LogLevel { Debug = LOG_DEBUG, Info = LOG_INFO, Error = LOG_ERR };

void driverLog(LogLevel level, const char* format, ...) __attribute__((format(printf, 2, 3)));

// Client identifiers (process IDs, bundle identifiers) are private: they appear in log text only
// when the environment variable TESSARO_VIRTUAL_AUDIO_LOG_PRIVATE is "1".
const char* privateText(const char* text);
const char* privatePID(int pid, char (&buffer)[16]);

}  // namespace tva

#define TVA_LOG(level, fmt, ...)                                                                             \
    ::tva::driverLog(::tva::LogLevel::level, "TessaroVirtualAudio %s:%d:%s: " fmt, __FILE_NAME__, __LINE__, \
                     __func__ __VA_OPT__(, ) __VA_ARGS__)
#define TVA_ERR(message) TVA_LOG(Error, "%s", message)
#define TVA_DBG(fmt, ...) TVA_LOG(Debug, fmt __VA_OPT__(, ) __VA_ARGS__)
#define TVA_INF(fmt, ...) TVA_LOG(Info, fmt __VA_OPT__(, ) __VA_ARGS__)
