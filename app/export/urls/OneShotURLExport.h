#pragma once

#include <functional>
#include <optional>
#include <vector>

#include "app/export/model/ExportDestination.h"
#include "app/export/model/ExportDestinationStore.h"
#include "app/export/model/ExportResult.h"
#include "app/export/model/MediaDrop.h"
#include "core/markup/MetadataValues.h"
#include "platform/base/Date.h"
#include "platform/base/Task.h"
#include "platform/base/Text.h"

namespace kestrow::exporting {

class FolderPicker;
class UrlOpener;

// Persists what an export changed in a destination (the export passes the store's field patch).
using DestinationUpdate = std::function<void(const ExportDestination&, ExportDestinationChange)>;
// Hears which media of the note a destination left out.
using MediaDropsHandler =
    std::function<void(const ExportDestination&, const std::vector<MediaDrop>&)>;

// The longest URL handed to an application, in characters; longer notes go as files (Obsidian,
// iA Writer) or fail.
inline constexpr int64_t maxExportURLLength = 30000;

// The desktop services a one-shot export uses; the installed ones when not given.
struct URLExportPorts {
  UrlOpener* opener = nullptr;
  FolderPicker* picker = nullptr;
};

// Sends one note by one URL: the destination's template filled and opened in the application of
// its scheme. A URL over maxExportURLLength goes, for Obsidian and iA Writer, as a file into the
// granted vault or library folder, asking once for that folder (and keeping the grant in the
// destination); other kinds fail with a message naming the destination. `notePath` is the note's
// vault path (none: a note without a file), by which that file tells the note's own earlier
// export from another note's of the same title. Main thread.
[[nodiscard]] kf::Task<ExportResult> checkURLLengthOrFallBack(
    kf::Text title, kf::Text body, ExportDestination destination, markup::MetadataValues metadata,
    DestinationUpdate updateDestination, MediaDropsHandler onMediaDrops,
    std::optional<kf::Text> notePath = std::nullopt);
[[nodiscard]] kf::Task<ExportResult> checkURLLengthOrFallBack(
    kf::Text title, kf::Text body, ExportDestination destination, markup::MetadataValues metadata,
    DestinationUpdate updateDestination, MediaDropsHandler onMediaDrops, URLExportPorts ports,
    kf::Date now, std::optional<kf::Text> notePath = std::nullopt);

// Asks for the vault (or iA Writer library) folder a too-long note goes to. On a choice, both
// folder grants of the destination take the new one, `updateDestination` stores them and the
// updated destination is returned; nothing on cancel or when the folder cannot be granted.
[[nodiscard]] kf::Task<std::optional<ExportDestination>> grantLongNoteFolder(
    ExportDestination destination, DestinationUpdate updateDestination);
[[nodiscard]] kf::Task<std::optional<ExportDestination>> grantLongNoteFolder(
    ExportDestination destination, DestinationUpdate updateDestination, FolderPicker* picker);

// "your '<vault>' vault folder", or "your Obsidian vault folder" without a vault name.
[[nodiscard]] kf::Text longNoteVaultPhrase(const ExportDestination& destination);

}  // namespace kestrow::exporting
