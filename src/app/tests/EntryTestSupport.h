// The program-entry tests' application object, made on first use.
#pragma once

#include <QApplication>

namespace entrytest {

inline void EnsureApplication()
{
    static int argc = 1;
    static char name[] = "app-entry-tests";
    static char* argv[] = {name, nullptr};
    if (!QApplication::instance())
        new QApplication(argc, argv);
}

}  // namespace entrytest
