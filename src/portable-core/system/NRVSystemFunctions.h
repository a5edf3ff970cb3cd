// Plain-named access to platform services for portable code: 16-byte UUIDs, derived
// machine, vendor, boot, process and module identifiers, standard folders, folder
// creation, autorelease pools, system and model names and dynamic libraries.
// Integer results are 0 for success and -1 for failure; nothing logs or throws.
//
// Threads: any thread; no function takes a lock. The identifier caches fill once: two
// threads that fill one at the same time store the same value.
#pragma once

#include <cstdint>

// Directory codes beside the platform's search-path codes (NplStandardFolders).
constexpr int kNRVDirectoryHome = 0x1000000;
constexpr int kNRVDirectoryTemporary = 0x1000001;

struct NRVAutoreleaseHandle;

extern "C" {

void NRVCopyUUID(uint8_t* destination, const uint8_t* source);
void NRVClearUUID(uint8_t* uuid);
// Replaces uuid by the hash of its 16 bytes followed by data.
void NRVHashUUID(uint8_t* uuid, const void* data, int length);

// The host's hardware identifier; -1 with a zeroed output when the system has none.
int NRVGetMachineUUID(uint8_t* uuid);
// The machine identifier hashed with the vendor salt: stable per machine, not the raw id.
int NRVGetAppVendorUUID(uint8_t* uuid);
// Differs for every boot; -1 with a zeroed output when the boot time can't be read.
int NRVGetBootUUID(uint8_t* uuid);
// Differs for every process; -1 with a zeroed output when it can't be made.
int NRVGetProcessUUID(uint8_t* uuid);
// The Mx local module reference, each word stored big-endian.
int NRVGetModuleUUID(uint64_t* uuid);

// Copies the folder's path (at most *length - 1 bytes, or 1023 when length is null or
// not above 0), terminates it and stores the copied length in *length.
int NRVGetAppleDirectory(char* destination, int* length, int directory, int domainMask);
// 0 when a folder is at path or was made there with its missing parents.
int NRVEnsureDirectory(const char* path);

NRVAutoreleaseHandle* NRVAutoreleaseBegin();
void NRVAutoreleaseEnd(NRVAutoreleaseHandle* handle);

// The computer's name ("Macintosh" when it has none), at most size - 1 bytes.
void NRVGetSimpleSystemName(char* destination, int size, int options);
// The model text ("AppleMac" when unknown) and its length; 0 for a size below 16.
int NRVGetSimpleModelName(char* destination, int size);

void* NRVLoadLibrary(const char* path);
void* NRVLoadLibraryWithMode(const char* path, int mode);
void* NRVFindLibraryFunction(void* handle, const char* symbol);
int NRVUnloadLibrary(void* handle);

unsigned GetCurrentVideoOrientation();
unsigned GetCurrentVideoOrientationWithDefault(unsigned defaultOrientation);
void SetStatusBarOrientationProvider(void* provider);

extern void* gStatusBarOrientationProvider;
}
