#pragma once
// Control of the CoreFoundation stand-in for tests and the demo set-up. Product code never
// includes this header.

#include "core-foundation/CFString.h"

typedef struct CFWriteStreamImpl* CFWriteStreamRef;

#include <functional>
#include <map>
#include <string>

namespace CFSimulation {

// Publishes a bundle folder (<rootFolder>/Contents/Resources/... holds its resources) under an
// identifier; "CFBundleIdentifier" is added to info. Registering an identifier again replaces it.
void registerBundle(const std::string& identifier, const std::string& rootFolder,
                    const std::map<std::string, std::string>& info = {});
void unregisterBundle(const std::string& identifier);
// Makes a registered bundle the one CFBundleGetMainBundle answers; false if not registered.
bool setMainBundle(const std::string& identifier);

// A string whose text is not available through CFStringGetCStringPtr even when it is ASCII,
// as a real string kept in UTF-16 behaves; callers must convert it.
CFStringRef createStringWithoutDirectText(const char* utf8);

// The path _NSGetExecutablePath reports instead of the process's own; "" restores it.
void setExecutablePath(const std::string& path);

// Called whenever a source of the main run loop is signalled or the main run loop is woken, on
// the signalling thread (an audio thread among them): it must neither block nor allocate. The
// program's event loop uses it to run the main run loop only when there is work. While it is set,
// signalling a source that only the main run loop holds takes no lock (audio threads signal the
// engine's sources) and reaches the loop through the wake-up alone, not a wait in
// CFRunLoopRunInMode on the main thread. A wake-up once set must stay callable until the process
// ends. Null removes it.
using MainRunLoopWakeup = void (*)(void* context);
void setMainRunLoopWakeup(MainRunLoopWakeup wakeup, void* context);

// The next `times` writes to stream take 0 bytes, as a full pipe or socket does.
void acceptNothingOnWrite(CFWriteStreamRef stream, int times);

}  // namespace CFSimulation
