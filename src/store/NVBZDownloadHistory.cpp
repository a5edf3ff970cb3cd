/*
 * Keeps the download list in memory and mirrors its finished part to a JSON file. Construction
 * loads the file; later changes edit the list first and then write the whole file anew, replacing
 * the old one in a single rename. The batch number is not stored anywhere but derived from the
 * entries on each call, so the order in which an entry is stamped, replaced or erased matters.
 */
#include "store/NVBZDownloadHistory.h"

#include "portable-core/files/PortableFileSystem.h"
#include "portable-core/log/DebugPrint.h"

#include <QByteArray>
#include <QDataStream>
#include <QIODevice>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <iterator>
#include <set>
#include <unistd.h>

NPL_DBG_MODULE("Store");

using NVBZDownloadCommon::isFinished;

namespace {

// Serialises the variant to Qt's binary stream form; Base64 turns those bytes into plain ASCII
// that fits a JSON string.
QString extraText(const QVariant& extra)
{
    QByteArray bytes;
    QDataStream stream(&bytes, QIODevice::WriteOnly);
    stream << extra;
    return QString::fromLatin1(bytes.toBase64());
}

// One element of the file, or nothing when it lacks a required member or has the wrong kind.
std::optional<NVBZDownloadHistory::Entry> entryFromJson(const nlohmann::json& element)
{
    if (!element.is_object())
        return std::nullopt;
    const auto id = element.find("id");
    const auto name = element.find("name");
    const auto type = element.find("type");
    const auto status = element.find("status");
    if (id == element.end() || name == element.end() || type == element.end() || status == element.end() ||
        !id->is_string() || !name->is_string())
        return std::nullopt;
    NVBZDownloadHistory::Entry entry;
    entry.id = QString::fromStdString(id->get<std::string>());
    entry.name = QString::fromStdString(name->get<std::string>());
    entry.type = NVBZDownloadCommon::fileTypeFromName(type->is_string() ? type->get<std::string>() : std::string());
    // A status that is no string, or an unknown one, becomes Init, which restore then turns into
    // Failed. Only a missing member, or an id or name that is no string, rejects the element.
    entry.status = NVBZDownloadCommon::statusFromName(status->is_string() ? status->get<std::string>() : std::string());
    return entry;
}

// Writes the text beside the file and renames it over the file, so a failed write keeps the
// last complete history.
bool writeReplacing(const std::filesystem::path& path, const std::string& text)
{
    const std::string target = path.string();
    // The same folder as the target, so the rename stays within one file system and replaces the
    // file in one step.
    const std::string temporary = target + ".tmp";
    // A leftover temporary file is truncated and reused; a symbolic link at that name makes the
    // open fail.
    const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0644);
    if (fd < 0)
        return false;
    bool ok = NplFileIo_WriteAll(fd, text.data(), text.size());
    // The close comes first in the expression so that the descriptor is released even after a
    // failed write; an error from close also counts as a failed write.
    ok = ::close(fd) == 0 && ok;
    if (ok && std::rename(temporary.c_str(), target.c_str()) == 0)
        return true;
    ::unlink(temporary.c_str());
    return false;
}

}  // namespace

NVBZDownloadHistory::NVBZDownloadHistory(const QString& folder)
{
    if (!folder.isEmpty())
        path = std::filesystem::path(folder.toUtf8().toStdString()) / "history.json";
    restore();
}

void NVBZDownloadHistory::restore()
{
    // The error code overload reports a failing lookup as "does not exist" instead of throwing.
    std::error_code error;
    if (path.empty() || !std::filesystem::exists(path, error))
        return;
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return;
    // With exceptions switched off, broken JSON gives a discarded value, and the list stays as it
    // was.
    const nlohmann::json document = nlohmann::json::parse(in, nullptr, false);
    if (document.is_discarded() || !document.is_array())
        return;
    std::vector<Entry> loaded;
    size_t skipped = 0;
    for (const auto& element : document) {
        auto entry = entryFromJson(element);
        if (!entry) {
            ++skipped;
            continue;
        }
        // No transfer of an earlier run is still going, so an unfinished status would never end
        // and would keep its batch open for good.
        if (!isFinished(entry->status))
            entry->status = NVBZDownloadCommon::Failed;
        loaded.push_back(std::move(*entry));
    }
    if (skipped != 0)
        NPL_WRN("[BZ] download history: %zu malformed entries skipped", skipped);
    entries = std::move(loaded);
}

void NVBZDownloadHistory::store()
{
    if (path.empty())
        return;
    nlohmann::json document = nlohmann::json::array();
    for (const auto& entry : entries) {
        // Unfinished entries are left out until a later save finds them finished.
        if (!isFinished(entry.status) || entry.markedToRemove)
            continue;
        document.push_back({
            {"extra", extraText(entry.extra).toStdString()},
            {"id", entry.id.toStdString()},
            {"name", entry.name.toStdString()},
            {"status", NVBZDownloadCommon::statusName(entry.status)},
            {"type", NVBZDownloadCommon::fileTypeName(entry.type)},
        });
    }
    std::error_code error;
    std::filesystem::create_directories(path.parent_path(), error);
    if (error)
        return;
    // The replace handler substitutes invalid UTF-8; the default one would throw out of the save.
    writeReplacing(path, document.dump(2, ' ', false, nlohmann::json::error_handler_t::replace));
}

// The batch number for the next stamp: that of the first unfinished entry, else one above the
// highest, or 0 for an empty list. With finished entries of 0 and 2 the result is 3; if the one of
// 2 is still running, it is 2.
int NVBZDownloadHistory::generation() const
{
    for (const auto& entry : entries)
        if (!isFinished(entry.status))
            return entry.generation;
    if (entries.empty())
        return 0;
    int32_t highest = entries.front().generation;
    for (const auto& entry : entries)
        highest = std::max(highest, entry.generation);
    return highest + 1;
}

std::optional<NVBZDownloadHistory::Entry> NVBZDownloadHistory::entry(const QString& id) const
{
    for (const auto& entry : entries)
        if (entry.id == id)
            return entry;
    return std::nullopt;
}

void NVBZDownloadHistory::updateEntry(const Entry& entry, bool save)
{
    Entry copy = entry;
    // Must be computed before the old entry is overwritten: when the last running download reports
    // its end, its old entry still counts as unfinished, so the finished one stays in the same
    // batch.
    copy.generation = generation();
    const auto it = std::find_if(entries.begin(), entries.end(), [&](const Entry& e) { return e.id == entry.id; });
    if (it != entries.end())
        *it = std::move(copy);
    else
        entries.push_back(std::move(copy));
    if (save)
        store();
}

bool NVBZDownloadHistory::removeEntry(const QString& id)
{
    const auto it = std::find_if(entries.begin(), entries.end(), [&](const Entry& e) { return e.id == id; });
    if (it == entries.end())
        return false;
    entries.erase(it);
    store();
    return true;
}

bool NVBZDownloadHistory::removeEntries(const Predicate& predicate)
{
    // Ids are collected first and erased afterwards, so every entry sharing a matched id goes,
    // even one the predicate did not match itself.
    std::set<QString> ids;
    for (const auto& entry : entries)
        if (predicate(entry))
            ids.insert(entry.id);
    if (ids.empty())
        return false;
    std::erase_if(entries, [&](const Entry& e) { return ids.count(e.id) != 0; });
    store();
    return true;
}

void NVBZDownloadHistory::markToRemove(const Predicate& predicate)
{
    // The mark lasts until updateEntry replaces the entry, which takes over the mark of the entry
    // passed in.
    for (auto& entry : entries)
        if (predicate(entry))
            entry.markedToRemove = true;
    store();
}

void NVBZDownloadHistory::purgeFinishedGenerations()
{
    // Fixed before erasing, since the number depends on the entries still in the list. When
    // nothing is running it lies above every entry, so the whole list is emptied; otherwise the
    // running batch stays, including its finished members.
    const int current = generation();
    std::erase_if(entries, [&](const Entry& e) { return e.generation < current; });
    store();
}
