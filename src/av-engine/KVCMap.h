// A class's property table: property name -> descriptor. One table per class, built on the
// first call of the class's GetMyObjectProperties by copying its base class's table (the same
// descriptors) and adding its own; never freed.
//
// Threads: filled once, then only read, from any thread. Dump returns at once and logs from a
// detached thread of its own.
#pragma once

#include "av-engine/KVCProperty.h"
#include "av-engine/NVAVPropertyTypes.h"
#include "portable-core/log/DebugPrint.h"

#include <functional>
#include <string>
#include <string_view>
#include <unordered_map>

struct KVCKeyHash {
    using is_transparent = void;
    size_t operator()(std::string_view key) const { return std::hash<std::string_view>{}(key); }
};

class KVCMap : public std::unordered_map<NVAVPropertyKey, KVCProperty*, KVCKeyHash, std::equal_to<>> {
public:
    KVCMap() { max_load_factor(1.0f); }
    KVCMap(const KVCMap& other) : unordered_map(other) { max_load_factor(1.0f); }

    // Enters the descriptor under its name, replacing an earlier entry of that name.
    void Add(KVCProperty* property) { (*this)[property->GetName()] = property; }
    // The descriptor of the name, or null.
    KVCProperty* Find(std::string_view name) const
    {
        const auto it = find(name);
        return it == end() ? nullptr : it->second;
    }

    // One line per property (prefix, four spaces, name in 36 columns, type in 9, a blank and,
    // with an object, its value), sorted, between two lines of 60 "-".
    std::string GetContentString(const NVAVObjectPtr& object, const std::string& prefix) const;
    // Builds the text on a detached thread (which keeps the object alive until then) and logs it
    // under the module "KVC" at the level.
    void Dump(const char* title, NVAVObjectPtr object, eDbgPrintLevel level) const;
    // The logging step of Dump: one message for a text of at most 2048 bytes, else numbered
    // parts of whole lines, each at most 2047 bytes (a single longer line goes alone).
    static void LogContent(const std::string& title, const std::string& text, eDbgPrintLevel level);
};
