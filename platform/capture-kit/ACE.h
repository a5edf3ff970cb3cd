#pragma once
// ACE, the capture kit's system component and its installer library: the installed version,
// the version this program carries when it is newer, the authorization state, installing and
// the component's own logging. Any thread; ACEInstall blocks until the install has ended.

extern "C" {

// Version texts stay valid for the life of the process. Null: none installed / none newer.
const char* ACEGetInstalledVersion(void);
const char* ACEGetInstallableVersion(void);
bool ACEGetAuthorizationRequired(void);
bool ACEGetInstalledVersionAuthorized(void);
// Installs the carried version; both arguments are reserved and passed as null.
bool ACEInstall(void* reserved1, void* reserved2);
void ACEEnableLogging(void);

}  // extern "C"
