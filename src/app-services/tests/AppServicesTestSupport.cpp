#include "app-services/tests/AppServicesTestSupport.h"

#include "portable-core/log/DebugPrint.h"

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
    static int argc = 1;
    static char name[] = "app-services-tests";
    static char* argv[] = {name, nullptr};
    new QCoreApplication(argc, argv);
}

std::string HelperPath(const std::string& name)
{
    return std::string(APP_SERVICES_TEST_DIR) + "/" + name;
}

LogLines::LogLines()
{
    dbgsetcallback(
        [](void* context, int, const char* line, int length) {
            auto* self = static_cast<LogLines*>(context);
            std::lock_guard lock(self->mMutex);
            self->mLines.emplace_back(line, size_t(length));
        },
        this);
    dbgcommand("callback");
}

LogLines::~LogLines()
{
    dbgcommand("nocallback");
    dbgsetcallback(nullptr, nullptr);
}

int LogLines::Count(const std::string& text) const
{
    std::lock_guard lock(mMutex);
    int count = 0;
    for (const auto& line : mLines)
        if (line.find(text) != std::string::npos)
            ++count;
    return count;
}

std::vector<std::string> LogLines::Lines() const
{
    std::lock_guard lock(mMutex);
    return mLines;
}

}  // namespace AppServicesTest
