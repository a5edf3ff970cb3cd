#pragma once
// Control of the Security stand-in for tests. Product code never includes this header.

#include <string>

namespace SecSimulation {

// Replaces the keychain with an empty in-memory one.
void useMemoryKeychain();
// Uses the Secret Service of the session bus; false (keychain unchanged) when none answers.
bool useSecretService();
// "memory" or "secret-service"; picks the backend first if none was chosen yet.
std::string backendName();
// Makes the next add, update or delete answer with this status (0: none) without touching the store.
void failNextWrite(int status);
// The program SecCodeCopySelf answers with (its chain is "<path>.pem"); empty: the running executable.
void setSelfExecutablePath(const std::string& path);

}  // namespace SecSimulation
