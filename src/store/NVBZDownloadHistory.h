// The list of store downloads, one entry per download id: this run's downloads and the
// finished ones of earlier runs, kept in "history.json" in the history folder. Downloads
// started while another one is unfinished share its generation (one batch).
//
// Threads: the GUI thread only; the file is read and written synchronously.
#pragma once

#include "store/NVBZDownloadCommon.h"

#include <QString>
#include <QVariant>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <vector>

class NVBZDownloadHistory {
public:
    struct Entry {
        QString id;
        QString name;
        NVBZDownloadCommon::SupportedFileTypes type = NVBZDownloadCommon::Unknown;
        QVariant extra;
        bool markedToRemove = false;
        bool hidden = false;
        NVBZDownloadCommon::DownloadStatus status = NVBZDownloadCommon::Init;
        int64_t bytesReceived = 0;
        uint64_t bytesTotal = 0;
        int64_t speed = 0;
        int32_t generation = 0;
    };
    using Predicate = std::function<bool(const Entry&)>;

    // Loads "history.json" from the folder; an empty folder keeps the list in memory only.
    explicit NVBZDownloadHistory(const QString& folder);

    void restore();
    void store();

    int generation() const;
    const std::vector<Entry>& history() const { return entries; }
    std::optional<Entry> entry(const QString& id) const;
    // Stamps the entry with the current generation, overwrites the first entry of its id in
    // place or appends it, and saves when asked to.
    void updateEntry(const Entry& entry, bool save);
    bool removeEntry(const QString& id);
    bool removeEntries(const Predicate& predicate);
    // Marked entries stay in the list but are no longer written to the file.
    void markToRemove(const Predicate& predicate);
    // Drops the entries of generations before the current one.
    void purgeFinishedGenerations();
    bool isPersistent() const { return !path.empty(); }

private:
    std::vector<Entry> entries;
    std::filesystem::path path;
};
