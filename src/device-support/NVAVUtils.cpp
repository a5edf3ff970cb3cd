#include "device-support/NVAVUtils.h"

#include "core-foundation/CFBundle.h"
#include "core-foundation/MachODyld.h"
#include "portable-core/files/PortableFileSystem.h"
#include "portable-core/log/DebugPrint.h"

#include <cctype>
#include <vector>

std::string NVAVGetExecutableDirectory()
{
    std::vector<char> buffer(513, '\0');
    uint32_t size = 512;
    if (_NSGetExecutablePath(buffer.data(), &size) != 0) {
        // size now holds what the path needs.
        buffer.assign(size_t(size) + 1, '\0');
        _NSGetExecutablePath(buffer.data(), &size);
    }
    return NplFile_GetFolderPath(std::string(buffer.data()));
}

std::string NVAVGetResourcesDirectory()
{
    std::string folder;
    if (CFBundleRef bundle = CFBundleGetMainBundle()) {
        if (CFURLRef url = CFBundleCopyResourceURL(bundle, CFSTR("NVAVResources"), CFSTR("bundle"), CFSTR(""))) {
            UInt8 path[1024] = {};
            if (CFURLGetFileSystemRepresentation(url, true, path, 1023))
                folder = reinterpret_cast<const char*>(path);
            CFRelease(url);
        }
    }
    return NplFile_AddPathComponent(folder, "Contents/Resources");
}

bool NVAVIsSamePath(const std::string& a, const std::string& b)
{
    dbgCheckAssertion(!a.empty() && !b.empty(), "NVAVIsSamePath", __FILE__, __LINE__);
    const auto normalised = [](std::string text) {
        for (char& c : text) {
            c = char(std::tolower(static_cast<unsigned char>(c)));
            if (c == '\\')
                c = '/';
        }
        return text;
    };
    return normalised(a) == normalised(b);
}
