// The methods this process offers to other modules, by signature text: the local function (a
// direct call from this process) and the remote function (called with a package when a call
// message arrives). A reverse table tells which signature a remote function serves, so a call
// message can only reach registered remote functions.
//
// Threads: any thread. Lookups take no lock.
#pragma once

#include <string>

class MxSignature;
struct MxPackage;

class MxLocalImplementations {
public:
    using LocalFunction = void* (*)();
    using RemoteFunction = int (*)(MxPackage&);

    // Registering the same pair again is harmless; another pair for a registered signature
    // throws kMxErrConflictingImplementation (through MxError) and keeps the first.
    static void Register(const MxSignature& signature, LocalFunction local, RemoteFunction remote);
    // False for a null or unregistered text (outputs untouched).
    static bool Lookup(const char* text, LocalFunction& local, RemoteFunction& remote);
    // The signature served by that remote function; "" for null or unregistered.
    static std::string ReverseRemoteLookup(RemoteFunction remote);
};
