// Start-up facts about the machine and the program for the log banner and crash reports:
// the machine's identifier, the main bundle's path, name and version, the Qt version,
// whether the process runs translated and the operating-system version.
//
// Each function asks the system again (no state) and returns "" (or false) when the
// system has no answer. Threads: any thread; none of them logs.
#pragma once

#include <string>

namespace NorvaneSystemInfo {

// The platform UUID: 36 characters, upper-case hexadecimal with dashes.
std::string GetUniqueMachineID();
// The POSIX path of the main bundle's folder (not of the executable inside it).
std::string GetExecutableFilePath();
// The bundle folder's name without its extension ("Tessaro" for Tessaro.app).
std::string GetProcessName();
// "<short version> (<bundle version>)" from the main bundle's information; path is not
// consulted. "" unless both are present and not empty.
std::string GetFileVersionString(const std::string& path);
// The main bundle's private frameworks folder.
std::string GetFrameworksDirectory();
// "CFBundleVersion" of the Qt core framework shipped in the frameworks folder.
std::string GetQtVersionString();
// True when this x86-64 process runs translated on an ARM-based machine.
bool IsARMMac();
// "macOS " followed by the system's product version, the compatibility version "10.16"
// mapped to the real one through the kernel release.
std::string GetOSVersionString();

} // namespace NorvaneSystemInfo
