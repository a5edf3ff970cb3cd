// A captured program's desktop file and icon, found by its executable's name. The name comes
// from the program itself (its PipeWire client properties) and desktop files may be written by
// any program of the user, so both are outside input: names are only looked up as plain names,
// files are read only when they are regular files of bounded size, and icons come only from
// the icon folders. Threads: any; reads the XDG variables of the environment.
#pragma once

#include <string>

namespace capturekit {

struct DesktopEntry {
    std::string file;      // the desktop file; empty when none was found
    std::string iconFile;  // its icon as a file; empty when none was found
};

// The desktop file "<binary>.desktop" of the XDG application folders, else the first one there
// whose Exec program is named binary. A binary name that is empty, holds "/" or starts with "."
// finds nothing.
DesktopEntry desktopEntryFor(const std::string& binary);

}  // namespace capturekit
