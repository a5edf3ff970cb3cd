// Item dates in the zip format's local calendar form, to and from the file system.
//
// Threads: any thread.
#pragma once

#include <minizip/unzip.h>
#include <minizip/zip.h>

#include <string>

// The modification time of path (a trailing "/" ignored) as local calendar fields; the
// current time when the item can't be read.
void get_file_date(const std::string& path, tm_zip* date);

// Sets the modification (and access) time of name, relative to the folder descriptor
// dirFd, to the entry date; never follows a symbolic link. False when it can't.
bool change_file_date(int dirFd, const char* name, const tm_unz& date);
// The same for an open descriptor.
bool change_file_date(int fd, const tm_unz& date);
