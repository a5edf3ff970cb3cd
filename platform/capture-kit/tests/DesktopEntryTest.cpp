// Desktop files and icons of captured programs: the binary name and the files are outside
// input. Each lookup runs in a child process with a time and memory limit, so a lookup that
// blocks or reads without end fails the test instead of hanging or exhausting the machine.
#include "capture-kit/DesktopEntry.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

// The sanitizers reserve more address space than the limit allows.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define DESKTOP_TEST_ADDRESS_LIMIT 0
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
#define DESKTOP_TEST_ADDRESS_LIMIT 0
#endif
#endif
#ifndef DESKTOP_TEST_ADDRESS_LIMIT
#define DESKTOP_TEST_ADDRESS_LIMIT 1
#endif

namespace {

namespace fs = std::filesystem;

class DesktopEntryTest : public ::testing::Test {
protected:
    void SetUp() override {
        char pattern[] = "/tmp/desktop-entry-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        root = pattern;
        home = root / "home";
        system = root / "system";
        for (const auto& dir : {home / "applications", system / "applications", system / "icons/hicolor/48x48/apps",
                                system / "pixmaps", root / "elsewhere"})
            fs::create_directories(dir);
        for (const char* name : {"XDG_DATA_HOME", "XDG_DATA_DIRS"})
            if (const char* value = getenv(name)) saved.emplace_back(name, value);
        setenv("XDG_DATA_HOME", home.c_str(), 1);
        setenv("XDG_DATA_DIRS", system.c_str(), 1);
    }
    void TearDown() override {
        unsetenv("XDG_DATA_HOME");
        unsetenv("XDG_DATA_DIRS");
        for (const auto& [name, value] : saved) setenv(name.c_str(), value.c_str(), 1);
        fs::remove_all(root);
    }
    static void write(const fs::path& file, const std::string& text) { std::ofstream(file, std::ios::binary) << text; }
    static std::string entry(const std::string& exec, const std::string& icon) {
        return "[Desktop Entry]\nType=Application\nExec=" + exec + " %U\nIcon=" + icon + "\n";
    }

    // The lookup in a child limited to 5 s and 1 GiB; nothing when it did not finish.
    static std::optional<capturekit::DesktopEntry> lookUp(const std::string& binary) {
        int out[2];
        if (pipe(out) != 0) return std::nullopt;
        const pid_t child = fork();
        if (child == 0) {
            close(out[0]);
            alarm(5);
#if DESKTOP_TEST_ADDRESS_LIMIT
            const rlimit memory{1L << 30, 1L << 30};
            setrlimit(RLIMIT_AS, &memory);
#endif
            const capturekit::DesktopEntry found = capturekit::desktopEntryFor(binary);
            const std::string text = found.file + '\n' + found.iconFile + '\n';
            _exit(::write(out[1], text.data(), text.size()) == ssize_t(text.size()) ? 0 : 1);
        }
        close(out[1]);
        std::string text;
        char buffer[4096];
        for (ssize_t n; (n = read(out[0], buffer, sizeof buffer)) > 0;) text.append(buffer, size_t(n));
        close(out[0]);
        int status = 0;
        waitpid(child, &status, 0);
        if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return std::nullopt;
        const size_t newline = text.find('\n');
        return capturekit::DesktopEntry{text.substr(0, newline), text.substr(newline + 1, text.size() - newline - 2)};
    }

    fs::path root, home, system;
    std::vector<std::pair<std::string, std::string>> saved;
};

// A program is found by its desktop file's name or its Exec program; a name that is a path or
// hidden is never joined into one.
TEST_F(DesktopEntryTest, BinaryNamesAreLookedUpOnlyAsPlainNames) {
    write(system / "icons/hicolor/48x48/apps/player.png", "png");
    write(system / "applications/player.desktop", entry("player", "player"));
    write(home / "applications/org.example.Tool.desktop", entry("/opt/tool/bin/tool", "missing-icon"));
    write(root / "elsewhere/evil.desktop", entry("evil", "player"));
    write(system / "applications/.hidden.desktop", entry(".hidden", "player"));

    const auto player = lookUp("player");
    ASSERT_TRUE(player);
    EXPECT_EQ(player->file, (system / "applications/player.desktop").string());
    EXPECT_EQ(player->iconFile, (system / "icons/hicolor/48x48/apps/player.png").string());
    const auto tool = lookUp("tool");
    ASSERT_TRUE(tool);
    EXPECT_EQ(tool->file, (home / "applications/org.example.Tool.desktop").string());
    EXPECT_EQ(tool->iconFile, "");

    for (const std::string& name : std::vector<std::string>{"../../elsewhere/evil", "../elsewhere/evil", (root / "elsewhere/evil").string(),
                                   ".hidden", "", "sub/player"}) {
        const auto found = lookUp(name);
        ASSERT_TRUE(found) << name;
        EXPECT_EQ(found->file, "") << name;
    }
}

// Only regular files of bounded size are read: a FIFO, a device or a huge file is passed over.
TEST_F(DesktopEntryTest, OnlyRegularFilesOfBoundedSizeAreRead) {
    ASSERT_EQ(mkfifo((system / "applications/fifo.desktop").c_str(), 0644), 0);
    fs::create_symlink("/dev/zero", system / "applications/zero.desktop");
    write(system / "applications/huge.desktop",
          std::string(2 << 20, '#') + "\n" + entry("huge", "huge"));  // 2 MiB of comment first
    write(home / "applications/linked-target", entry("linked", ""));
    fs::create_symlink(home / "applications/linked-target", home / "applications/linked.desktop");

    for (const char* name : {"fifo", "zero", "huge", "nothing-has-this-name"}) {
        const auto found = lookUp(name);
        ASSERT_TRUE(found) << name << ": the lookup blocked, crashed or ran out of memory";
        EXPECT_EQ(found->file, "") << name;
    }
    // A link to a regular file is read as that file.
    const auto linked = lookUp("linked");
    ASSERT_TRUE(linked);
    EXPECT_EQ(linked->file, (home / "applications/linked.desktop").string());
}

// Icon values name files in the icon folders only: no walk out of them, no absolute path
// elsewhere.
TEST_F(DesktopEntryTest, IconsComeOnlyFromTheIconFolders) {
    write(root / "elsewhere/secret.png", "not an icon");
    write(system / "pixmaps/inside.xpm", "xpm");
    fs::create_symlink(root / "elsewhere/secret.png", system / "pixmaps/link-out.png");
    const struct {
        const char* icon;
        std::string expected;
    } cases[] = {
        {"inside", (system / "pixmaps/inside.xpm").string()},
        {"../../elsewhere/secret", ""},  // from pixmaps up to the scratch folder
        {"../secret", ""},
        {".hidden", ""},
        {"", ""},
    };
    const std::string absoluteCases[][2] = {
        {(system / "pixmaps/inside.xpm").string(), (system / "pixmaps/inside.xpm").string()},
        {(root / "elsewhere/secret.png").string(), ""},
        {(system / "pixmaps/../../elsewhere/secret.png").string(), ""},
        {(system / "pixmaps/link-out.png").string(), ""},
    };
    int n = 0;
    auto check = [&](const std::string& icon, const std::string& expected) {
        const std::string name = "app" + std::to_string(n++);
        write(system / "applications" / (name + ".desktop"), entry(name, icon));
        const auto found = lookUp(name);
        ASSERT_TRUE(found) << icon;
        EXPECT_EQ(found->file, (system / "applications" / (name + ".desktop")).string()) << icon;
        EXPECT_EQ(found->iconFile, expected) << icon;
    };
    for (const auto& c : cases) check(c.icon, c.expected);
    for (const auto& c : absoluteCases) check(c[0], c[1]);
}

}  // namespace
