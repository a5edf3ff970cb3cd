// Storing a TJSON document in a file and reading one back.
//
// Export writes the text into a temporary file beside the target and renames it over the target
// only when every byte was written, so a failed export leaves the previous file as it was.
// Import succeeds only for a file holding exactly one JSON object or array.
//
// Threads: any thread except audio threads (touches files); two writers of one file at the same
// time are not coordinated.
#pragma once

#include "portable-core/json/TJSON.h"

#include <string>

class CNplJsonFile {
public:
    // A null level writes the compact form, a level the formatted form from that depth.
    static bool ExportToFile(const std::string& path, const TJSON& document, int* level);
    // The formatted form with tab indentation (level 0).
    static bool ExportToFile(const std::string& path, const TJSON& document);
    // On success the handle refers to the document read; on failure it is unchanged.
    static bool ImportFromFile(const std::string& path, TJSON& document);
};
