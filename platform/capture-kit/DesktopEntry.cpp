#include "capture-kit/DesktopEntry.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace capturekit {

namespace {

namespace fs = std::filesystem;

// Larger than any real desktop file, translations included.
constexpr off_t kMaxDesktopFileBytes = 256 * 1024;

// A name that joined to a folder stays in that folder, and no hidden file.
bool isPlainName(const std::string& name) {
    return !name.empty() && name[0] != '.' && name.find('/') == std::string::npos &&
           name.find('\0') == std::string::npos;
}

std::vector<fs::path> dataDirs() {
    std::vector<fs::path> dirs;
    const char* home = getenv("XDG_DATA_HOME");
    if (home && *home) dirs.emplace_back(home);
    else if (const char* h = getenv("HOME"); h && *h) dirs.emplace_back(fs::path(h) / ".local/share");
    const char* sys = getenv("XDG_DATA_DIRS");
    const std::string list = sys && *sys ? sys : "/usr/local/share:/usr/share";
    size_t start = 0;
    while (start <= list.size()) {
        const size_t end = std::min(list.find(':', start), list.size());
        if (end > start) dirs.emplace_back(list.substr(start, end - start));
        start = end + 1;
    }
    return dirs;
}

// The text of a regular file of at most kMaxDesktopFileBytes; false for anything else. A FIFO
// or a device is never opened for reading (a FIFO would block, a device could be endless).
bool readDesktopFile(const fs::path& file, std::string& text) {
    struct stat status {};
    if (::stat(file.c_str(), &status) != 0 || !S_ISREG(status.st_mode)) return false;
    const int fd = ::open(file.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) return false;
    bool ok = ::fstat(fd, &status) == 0 && S_ISREG(status.st_mode) && status.st_size <= kMaxDesktopFileBytes;
    text.clear();
    char buffer[8192];
    while (ok) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n == 0) break;
        if (n < 0) {
            ok = errno == EINTR;
            continue;
        }
        text.append(buffer, size_t(n));
        ok = text.size() <= size_t(kMaxDesktopFileBytes);  // grown since it was measured
    }
    ::close(fd);
    return ok;
}

std::string desktopValue(const std::string& text, const std::string& key) {
    bool entry = false;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        const std::string line = text.substr(start, end - start);
        start = end + 1;
        if (!line.empty() && line[0] == '[') entry = line == "[Desktop Entry]";
        else if (entry && line.compare(0, key.size() + 1, key + "=") == 0) return line.substr(key.size() + 1);
    }
    return {};
}

bool isRegularFile(const fs::path& file) {
    std::error_code error;
    return fs::is_regular_file(file, error);
}

// True when file, its links and ".." resolved, lies inside folder.
bool liesInside(const fs::path& file, const fs::path& folder) {
    std::error_code error;
    const fs::path real = fs::canonical(file, error);
    if (error) return false;
    const fs::path base = fs::canonical(folder, error);
    if (error) return false;
    const fs::path relative = real.lexically_relative(base);
    return !relative.empty() && *relative.begin() != "..";
}

// An Icon value as a file: an absolute path inside an icon folder, or a plain name as the
// largest PNG of the hicolor theme, a scalable one, or one in pixmaps.
std::string iconFileFor(const std::string& icon, const std::vector<fs::path>& dirs) {
    if (!icon.empty() && icon[0] == '/') {
        for (const auto& dir : dirs)
            for (const char* folder : {"icons", "pixmaps"})
                if (liesInside(icon, dir / folder)) return isRegularFile(icon) ? icon : std::string();
        return {};
    }
    if (!isPlainName(icon)) return {};
    for (const auto& dir : dirs) {
        for (const char* size : {"512x512", "256x256", "128x128", "96x96", "64x64", "48x48", "32x32"}) {
            const auto file = dir / "icons/hicolor" / size / "apps" / (icon + ".png");
            if (isRegularFile(file)) return file.string();
        }
        const auto scalable = dir / "icons/hicolor/scalable/apps" / (icon + ".svg");
        if (isRegularFile(scalable)) return scalable.string();
        for (const char* ext : {".png", ".svg", ".xpm"}) {
            const auto file = dir / "pixmaps" / (icon + ext);
            if (isRegularFile(file)) return file.string();
        }
    }
    return {};
}

}  // namespace

DesktopEntry desktopEntryFor(const std::string& binary) {
    if (!isPlainName(binary)) return {};
    const std::vector<fs::path> dirs = dataDirs();
    std::string text;
    auto entryOf = [&](const fs::path& file) {
        return DesktopEntry{file.string(), iconFileFor(desktopValue(text, "Icon"), dirs)};
    };
    for (const auto& dir : dirs) {
        const auto file = dir / "applications" / (binary + ".desktop");
        if (readDesktopFile(file, text)) return entryOf(file);
    }
    std::error_code error;
    for (const auto& dir : dirs) {
        for (auto it = fs::directory_iterator(dir / "applications", error);
             !error && it != fs::directory_iterator(); it.increment(error)) {
            if (it->path().extension() != ".desktop" || !readDesktopFile(it->path(), text)) continue;
            const std::string exec = desktopValue(text, "Exec");
            const std::string program = exec.substr(0, exec.find(' '));
            if (!program.empty() && fs::path(program).filename() == binary) return entryOf(it->path());
        }
    }
    return {};
}

}  // namespace capturekit
