/*
 * Maps the enumerations to names and back through two tables indexed by the enumerator's number.
 * Lookups in both directions fall back to index 0, so neither fails on an unexpected value.
 */
#include "store/NVBZDownloadCommon.h"

#include <iterator>
#include <string>

namespace NVBZDownloadCommon {

namespace {

// The order must match the enumerators' numbers, since the position is the value: "vst" at index 5
// is Vst. These names are also stored in the history file, so renaming one makes older entries
// read as index 0.
constexpr const char* kTypeNames[] = {"unknown", "plugin", "profile", "iconpack", "soundeffect", "vst", "preset"};
constexpr const char* kStatusNames[] = {"init", "downloading", "aborted", "completed", "failed"};

template <size_t N>
int indexOf(const char* const (&names)[N], const std::string& name)
{
    for (size_t i = 0; i < N; ++i)
        if (name == names[i])
            return static_cast<int>(i);
    return 0;
}

}  // namespace

const char* fileTypeName(SupportedFileTypes type)
{
    // The value is checked as an int because a cast can put a number outside the enumerators here.
    const int i = static_cast<int>(type);
    return i >= 0 && i < static_cast<int>(std::size(kTypeNames)) ? kTypeNames[i] : kTypeNames[0];
}

const char* statusName(DownloadStatus status)
{
    const int i = static_cast<int>(status);
    return i >= 0 && i < static_cast<int>(std::size(kStatusNames)) ? kStatusNames[i] : kStatusNames[0];
}

SupportedFileTypes fileTypeFromName(const std::string& name)
{
    return static_cast<SupportedFileTypes>(indexOf(kTypeNames, name));
}

DownloadStatus statusFromName(const std::string& name)
{
    return static_cast<DownloadStatus>(indexOf(kStatusNames, name));
}

QString fileTypeIconResource(SupportedFileTypes type)
{
    switch (type) {
    case Plugin:
    case Profile:
    case IconPack:
    case SoundEffect:
    case Vst:
    case Preset:
        // The listed cases are all valid table indices, so no range check is needed.
        return QString::fromLatin1(kTypeNames[type]);
    default:
        return QStringLiteral("unknown");
    }
}

}  // namespace NVBZDownloadCommon
