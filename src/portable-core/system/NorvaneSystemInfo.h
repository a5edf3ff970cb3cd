// Start-up facts about the machine and the program for the log banner and crash reports:
// the machine's identifier, the main bundle's path, name and version, the Qt version,
// whether the process runs translated and the operating-system version.
//
// Each function asks the system again (no state) and returns "" (or false) when the
// system has no answer. Threads: any thread; none of them logs.
#pragma once

#include <string>

namespace NorvaneSystemInfo {

// The platform UUID: 36 characters, upper-case hexadecimal with dashes. Never logged or sent as
// it is: what leaves the process carries GetHashedMachineID.
std::string GetUniqueMachineID();
// The machine identifier in its stored form (32 hexadecimal digits, as in /etc/machine-id) keyed
// with the product's identity key (HMAC-SHA256; the first 16 bytes as an upper-case UUID text):
// stable per machine, names it to this program only and cannot be turned back into the
// identifier. "" for "". The one salted machine hash of logs and usage reports.
std::string HashMachineID(const std::string& storedMachineID);
// HashMachineID of this machine's identifier; "" when the machine has none.
std::string GetHashedMachineID();
// The POSIX path of the main bundle's folder (not of the executable inside it).
std::string GetExecutableFilePath();
// The program's name: the main bundle's "CFBundleName"; without one, a bundle folder's name
// without its extension ("Tessaro" for Tessaro.app), else the executable's file name.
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
// Where the system reports a product version: "macOS " followed by it, the compatibility
// version "10.16" mapped to the real one through the kernel release. Otherwise (Linux) the
// os-release file's PRETTY_NAME (else NAME and VERSION, or VERSION_ID; "Linux" without a file),
// then ", kernel " and the kernel release: "Debian GNU/Linux 12 (bookworm), kernel 6.1.0-18-amd64".
std::string GetOSVersionString();

} // namespace NorvaneSystemInfo
