// The standard application and Edit entries of the menu bar: an untitled menu with "Quit",
// and an "Edit" menu with disabled "Cut", "Copy", "Paste" and "Select All". The actions are
// owned by the window and connected to nothing.
//
// Threads: GUI thread.
#pragma once

class QMainWindow;

class NVQTFakeActionsMac {
public:
    static void CreateGlobalFakeActions(QMainWindow* window);
};
