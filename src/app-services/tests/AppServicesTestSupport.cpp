/*
 * Gives tests a Qt core application whose home and XDG folders lie in a temporary folder.
 * EnsureApp calls Root before it creates the application, so the environment already points there
 * when Qt starts.
 */
#include "app-services/tests/AppServicesTestSupport.h"

#include "portable-core/log/DebugPrint.h"
#include "portable-core/tests/SourceTree.h"

#include <QCoreApplication>

#include <cstdlib>
#include <filesystem>

namespace AppServicesTest {

const std::string& Root()
{
    static const std::string root = [] {
        char pattern[] = "/tmp/app-services-tests-XXXXXX";
        const std::string path = mkdtemp(pattern);
        for (const char* name :
             {"HOME", "XDG_DATA_HOME", "XDG_STATE_HOME", "XDG_CONFIG_HOME", "XDG_CACHE_HOME", "XDG_RUNTIME_DIR"}) {
            const std::string folder = path + "/" + name;
            std::filesystem::create_directories(folder);
            // The runtime folder must be open to its owner alone, or Qt complains about its
            // permissions.
            std::filesystem::permissions(folder, std::filesystem::perms::owner_all);
            setenv(name, folder.c_str(), 1);
        }
        return path;
    }();
    return root;
}

void EnsureApp()
{
    if (QCoreApplication::instance() != nullptr)
        return;
    Root();
    // Static because QCoreApplication keeps references to them for its whole life.
    static int argc = 1;
    static char name[] = "app-services-tests";
    static char* argv[] = {name, nullptr};
    new QCoreApplication(argc, argv);
}

std::string HelperPath(const std::string& name)
{
    return SourceTreePath(std::string(APP_SERVICES_TEST_DIR) + "/" + name);
}

}  // namespace AppServicesTest
