// Path texts and the file-system layer of the portable core: joining and taking apart
// paths, file URLs, file-name cleaning, and testing, creating, copying, moving, listing,
// reading, writing and deleting files and folders, their times and sizes, and the
// standard folders.
//
// Paths are UTF-8 byte strings with "/" as the only separator, used exactly as passed; a
// relative path is relative to the working directory. No function throws for a failure of
// the file system: results are false, 0, "", -1 or an unchanged list.
//
// Threads: every function is stateless and may be called from any thread (never from an
// audio thread: they touch files and may log).
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <sys/stat.h>
#include <vector>

// ---- Path texts (pure; only NplFile_GetAbsoluteFilePath asks the file system) ----

// The path unchanged: this platform has no long-path prefix.
std::string NplFile_GetLongPathWithPrefix(const std::string& path);
// folder and component joined with exactly one "/"; an empty folder gives the component.
std::string NplFile_AddPathComponent(const std::string& folder, const std::string& component);
// The folder part: '/a/b/c' -> '/a/b', '/a' -> '/', 'a' -> ''.
std::string NplFile_GetFolderPath(const std::string& path);
// The last component: '/a/b/' -> 'b', '/' -> '/'.
std::string NplFile_GetFileName(const std::string& path);
// The last component's extension with its dot ('.gz'), or "".
std::string NplFile_GetExtension(const std::string& path);
// The path with its extension replaced by (or followed by) extension, which has its own dot.
std::string NplFile_SetExtension(const std::string& path, const std::string& extension);
// Components outermost first: '/a/b' -> '/', 'a', 'b'.
std::vector<std::string> NplFile_SplitPath(const std::string& path);
std::string NplFile_JoinComponents(const std::vector<std::string>& components, const std::string& base);
// A "file://" URL with percent-encoded components; a relative path is made absolute from
// the working directory first. "" for "" or when the working directory is unknown.
std::string NplFile_GetURL(const std::string& path);
// The canonical absolute path with links resolved, or "" when it can't be resolved.
std::string NplFile_GetAbsoluteFilePath(const std::string& path);

// Makes name usable as one file name: "/" -> "-", ":" -> "_", control characters and NUL
// -> "_", a leading "." -> "_" (so "." and ".." and hidden names can't result), an empty
// name -> "_", and the length capped at kNplFileMaxNameBytes without splitting a UTF-8
// character.
constexpr size_t kNplFileMaxNameBytes = 255;
void NplFile_MakeValidFilename(std::string& name);
void NplFile_RemoveEndSpaceCharacters(std::string& text);
void NplFile_RemoveStartPeriodCharacters(std::string& text);
void NplFile_RemoveEndPeriodCharacters(std::string& text);

// ---- Descriptors and streams (64-bit offsets) ----

int NplFileIo_Open(const std::string& path, int flags, int mode);
int64_t NplFileIo_Seek(int fd, int64_t offset, int whence);
// The offset of the end, the position kept; 0 for a descriptor below 0.
int64_t NplFileIo_FileLength(int fd);
// Writes every byte, looping over short writes and interruptions; false on any failure.
bool NplFileIo_WriteAll(int fd, const void* data, size_t length);
// Reads exactly length bytes, looping over short reads; false on failure or an early end.
bool NplFileIo_ReadAll(int fd, void* data, size_t length);
FILE* NplFile_fopen(const std::string& path, const char* mode, bool unused = false);
int NplFile_fseek(FILE* stream, int64_t offset, int whence);
int64_t NplFile_ftell(FILE* stream);
int64_t NplFile_FileLength(FILE* stream);
int NplFile_Stat(const std::string& path, struct stat* status);

// ---- Existence (these follow symbolic links, except NplFile_PathIsSymbolicLink) ----

bool NplFile_FileExists(const std::string& path);    // anything but a folder
bool NplFile_FolderExists(const std::string& path);
bool NplFile_ItemExists(const std::string& path);
bool NplFile_IsNetworkDriveRoot(const std::string& path);  // always false here
bool NplFile_PathIsSymbolicLink(const char* path);

// ---- Files and folders ----

// New files are made 0644 and new folders 0755 (before the creation mask).

// True when the file was removed or nothing is at the path; false for a folder.
bool NplFile_Delete(const std::string& path);
bool NplFile_Rename(const std::string& source, const std::string& destination, bool createFolder);
// True when a folder, or any item, exists at the path afterwards.
bool NplFile_CreateFolder(const std::string& path, bool createParents);
// The file that writing to path reaches: path itself, or the end of its chain of symbolic links
// (a relative link read from its own folder). Empty when the chain is longer than the system
// follows (a loop); errno is then ELOOP. Empty too, with errno EACCES, for a link of another
// user in a sticky world-writable folder that the folder's owner does not own (the system's
// rule for following links there).
std::string NplFile_ResolveLinkChain(const std::string& path);
// Copies the bytes into a temporary file beside the destination and renames it over the
// destination only when every byte was copied: a failed copy leaves the destination as it was.
// The copy is durable: its bytes reach the disk before the rename, the folder after it.
// Temporaries that a crashed copy left in the folder are removed first. A destination that is a
// symbolic link is written through (the file it leads to is replaced, the link stays); a
// replaced file keeps its permissions without set-user-id and set-group-id.
bool NplFile_Copy(const std::string& source, const std::string& destination);
// Removes the regular files in folder named prefix + "<process id>-<anything>" whose writer is
// gone: no process has that id any more, or the one that has it started after the file was
// last written (the id was used again). Temporaries of running writers stay.
void NplFile_RemoveStaleTemporaries(const std::string& folder, const std::string& prefix);
// Flushes the folder that holds path to disk, so that a rename into it survives a power cut.
bool NplFile_SyncFolderOf(const std::string& path);
// Copies a tree into a new folder; symbolic links are copied as links, never followed.
bool NplFile_CopyFolder(const std::string& source, const std::string& destination);
// Removes the whole tree without following links; true when every removal succeeded.
bool NplFile_DeleteFolder(const std::string& folder, bool unused = false);
// Appends entry names in the system's order; with folders, "." and ".." too.
bool NplFile_EnumFilesInFolder(const std::string& folder, std::vector<std::string>& names,
                               bool includeFolders);
// Appends paths relative to root, each folder after its contents. Symbolic links are
// listed as items and never descended. True when every folder of the tree was listed.
bool NplFile_EnumFilesInFolderWithSubFolders(const std::string& root, std::vector<std::string>& paths,
                                             bool includeFolders, const std::string& subPath = "");
// The file's bytes up to the first zero byte; not checked as UTF-8.
bool NplFile_ReadUTF8StringFromFile(const std::string& path, std::string& text);

// ---- Attributes ----

// Modification time in seconds since 1970-01-01 00:00 UTC; 0 when the status call fails.
int64_t NplFile_GetFileTime(const std::string& path);
uint64_t NplFile_GetFileSize(const std::string& path);
// Bytes an unprivileged user can still write on the volume; -1 (all bits) on failure.
uint64_t NplFile_GetFreeDiskSpace(const std::string& path);

// ---- Standard folders ("" when there is none) ----

std::string NplFile_GetTempFolder();  // with a trailing "/"
std::string NplFile_GetDefaultApplicationFolder();
std::string NplFile_GetApplicationDataFolder(bool allUsers);
std::string NplFile_Mac_GetTempFolder();
std::string NplFile_Mac_GetDefaultApplicationFolder();
std::string NplFile_Mac_GetApplicationDataFolder(bool allUsers);

// ---- Plain-named forms (NUL-terminated texts; nothing happens for a null path) ----

extern "C" {
// Appends the bytes, creating the file when missing; false when any byte was not written.
bool NplFile_WriteBufferToFile(const char* path, const void* data, int length);
bool NplFile_WriteTextToFile(const char* path, const char* text);
bool NPlFile_CreateSymbolicLink(const char* target, const char* linkPath);
// Removes a link, a file or an empty folder at the path.
bool NplFile_DeleteSymbolicLink(const char* path);
}
