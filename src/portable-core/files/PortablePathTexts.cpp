// Path texts: pure string functions over "/"-separated paths.
#include "portable-core/files/PortableFileSystem.h"
#include "portable-core/files/PathVolumeRoot.h"
#include "portable-core/text/NplString.h"

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <unistd.h>

namespace {

// Drops trailing separators, keeping a lone "/".
std::string withoutTrailingSeparators(std::string path)
{
    while (path.size() >= 2 && path.back() == '/')
        path.pop_back();
    return path;
}

} // namespace

std::string NplFile_GetLongPathWithPrefix(const std::string& path)
{
    return path;
}

std::string NplFile_AddPathComponent(const std::string& folder, const std::string& component)
{
    if (folder.empty())
        return component;
    const bool folderSlash = folder.back() == '/';
    const bool componentSlash = !component.empty() && component.front() == '/';
    if (folderSlash && componentSlash)
        return folder + component.substr(1);
    if (folderSlash != componentSlash)
        return folder + component;
    return folder + "/" + component;
}

std::string NplFile_GetFolderPath(const std::string& path)
{
    const std::string copy = withoutTrailingSeparators(NplFile_GetLongPathWithPrefix(path));
    const size_t slash = copy.rfind('/');
    if (slash == std::string::npos)
        return "";
    std::string folder = copy.substr(0, slash);
    while (folder.size() > 1 && folder.back() == '/')
        folder.pop_back();
    return folder.empty() ? "/" : folder;
}

std::string NplFile_GetFileName(const std::string& path)
{
    if (path.empty())
        return "";
    const std::string copy = withoutTrailingSeparators(path);
    if (copy == "/")
        return "/";
    const size_t slash = copy.rfind('/');
    return slash == std::string::npos ? copy : copy.substr(slash + 1);
}

std::string NplFile_GetExtension(const std::string& path)
{
    const std::string name = NplFile_GetFileName(path);
    const size_t dot = name.rfind('.');
    if (dot == std::string::npos || dot + 1 == name.size())
        return "";
    return name.substr(dot);
}

std::string NplFile_SetExtension(const std::string& path, const std::string& extension)
{
    const std::string current = NplFile_GetExtension(path);
    return path.substr(0, path.size() - current.size()) + extension;
}

std::vector<std::string> NplFile_SplitPath(const std::string& path)
{
    std::vector<std::string> components;
    std::string rest = path;
    while (!rest.empty()) {
        if (rest == "/" || NplPath_EndsWithVolumeRoot(rest)) {
            components.push_back(rest);
            break;
        }
        const std::string name = NplFile_GetFileName(rest);
        if (name.empty())
            break;
        components.push_back(name);
        if (name == rest)
            break;
        rest = NplFile_GetFolderPath(rest);
    }
    std::reverse(components.begin(), components.end());
    return components;
}

std::string NplFile_JoinComponents(const std::vector<std::string>& components, const std::string& base)
{
    std::string path = base;
    for (const std::string& component : components)
        path = NplFile_AddPathComponent(path, component);
    return path;
}

std::string NplFile_GetURL(const std::string& path)
{
    std::string absolute = path;
    // A relative path names a place below the working directory, not below the root.
    if (!absolute.empty() && absolute.front() != '/') {
        char cwd[PATH_MAX];
        if (!getcwd(cwd, sizeof cwd))
            return "";
        absolute = NplFile_AddPathComponent(cwd, absolute);
    }
    const std::vector<std::string> components = NplFile_SplitPath(absolute);
    if (components.empty())
        return "";
    std::string text = components.front();
    for (size_t i = 1; i < components.size(); ++i)
        text = NplFile_AddPathComponent(text, NplString_GetRFC3986URLEncodedString(components[i]));
    if (text.front() != '/')
        text.insert(0, "/");
    return "file://" + text;
}

std::string NplFile_GetAbsoluteFilePath(const std::string& path)
{
    char resolved[PATH_MAX];
    if (path.empty() || !realpath(path.c_str(), resolved))
        return "";
    return resolved;
}

void NplFile_MakeValidFilename(std::string& name)
{
    for (char& c : name) {
        const auto byte = static_cast<unsigned char>(c);
        if (c == '/')
            c = '-';
        else if (c == ':' || byte < 0x20 || byte == 0x7F)
            c = '_';
    }
    // "." and ".." name folders, and a leading dot hides the file.
    if (!name.empty() && name.front() == '.')
        name.front() = '_';
    if (name.size() > kNplFileMaxNameBytes) {
        size_t cut = kNplFileMaxNameBytes;
        while (cut > 0 && (static_cast<unsigned char>(name[cut]) & 0xC0) == 0x80)
            --cut;  // never split a UTF-8 sequence
        name.resize(cut);
    }
    // An empty name names the folder it is joined to; the cap above can empty a name made only
    // of continuation bytes.
    if (name.empty())
        name = "_";
}

void NplFile_RemoveEndSpaceCharacters(std::string& text)
{
    const size_t end = text.find_last_not_of(" \t\n\v\f\r");
    text.erase(end == std::string::npos ? 0 : end + 1);
}

void NplFile_RemoveStartPeriodCharacters(std::string& text)
{
    const size_t start = text.find_first_not_of('.');
    text.erase(0, start == std::string::npos ? text.size() : start);
}

void NplFile_RemoveEndPeriodCharacters(std::string& text)
{
    const size_t end = text.find_last_not_of('.');
    text.erase(end == std::string::npos ? 0 : end + 1);
}
