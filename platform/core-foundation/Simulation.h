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

// Called (on the signalling thread) whenever the main run loop gets something to do: a source on
// it is signalled or it is woken up, so an event loop can run it on its own thread then instead
// of looking every few milliseconds. It runs under the run loops' lock: it must only post, never
// call run-loop functions. Null removes it.
void setMainRunLoopWakeup(std::function<void()> wakeup);

// The next `times` writes to stream take 0 bytes, as a full pipe or socket does.
void acceptNothingOnWrite(CFWriteStreamRef stream, int times);

}  // namespace CFSimulation
