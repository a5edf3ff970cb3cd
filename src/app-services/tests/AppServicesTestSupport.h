// Shared pieces of the application-services tests: the application object, a private folder
// for every per-user path, a thread-safe capture of the log and a way to run Python helpers.
#pragma once

#include "device-support/tests/LogLines.h"

#include <QStringList>

#include <mutex>
#include <string>
#include <vector>

namespace AppServicesTest {

// Creates the application object once; before that, points $HOME and the XDG folders into a
// private folder.
void EnsureApp();
// The private folder.
const std::string& Root();
// The folder of the Python helpers.
std::string HelperPath(const std::string& name);

using LogLines = ::LogLines;

}  // namespace AppServicesTest
