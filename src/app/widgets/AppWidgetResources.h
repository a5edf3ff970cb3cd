// Registers the application's widget sheets (":/qss") and images (":/images"). A static
// library's resources are registered only when something calls this; calling it again
// changes nothing.
// Threads: GUI thread (or before the application object exists).
#pragma once

void NVTSInitAppWidgetResources();
