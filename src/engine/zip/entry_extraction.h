#pragma once
// Writing the entries of an archive: each file entry goes to a temporary file in its own
// folder, under a name no entry of the archive has, which replaces the entry's final name only
// once the entry has passed its CRC-32 test. A failure or a stop removes the temporary, so the file
// that was there stays as it was. Entries are inflated on several threads when the machine has the
// cores, and put in place one after the other in the archive's order.

#include <filesystem>
#include <functional>
#include <vector>

#include "engine/core/stop_token.h"
#include "engine/zip/extraction_plan.h"

namespace vireth {

enum class ExtractionEnd { COMPLETE, STOPPED };

// Writes every planned entry; `placed` is called on the caller's thread for each entry, in
// the plan's order, right after it is in place. A stop is honoured between the blocks of an
// entry. Throws the failure of the first entry (in the plan's order) that could not be
// written; the entries before it stay in place.
ExtractionEnd extract_entries(ZipArchive& archive, const std::vector<PlannedEntry>& plan,
                              const std::function<void(const PlannedEntry&)>& placed,
                              const StopToken& stop);

}  // namespace vireth
