#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "app/shell/VaultLifecycleServices.h"
#include "app/snapshots/VaultSnapshotMetadata.h"
#include "platform/base/Date.h"
#include "platform/base/Text.h"

// The texts of the snapshot settings: rows, counts and restore messages. Each is made in the
// user's language and locale when asked for.
namespace kestrow::snapshots {

// A snapshot's date: the locale's medium date and short time, in the user's time zone.
[[nodiscard]] kf::Text snapshotDateText(kf::Date createdAt);
// A file size in decimal multiples, as file browsers write it: "999 bytes", "12 KB",
// "12.3 MB", "1.25 GB" (1 KB is 1000 bytes; trailing zeros dropped).
[[nodiscard]] kf::Text fileSizeText(int64_t bytes);
// "42 notes · 12.3 MB", then " · 3 files not downloaded" when the snapshot left files out.
[[nodiscard]] kf::Text snapshotCountsLine(const VaultSnapshotMetadata& metadata);
// Whether the row shows the "Before restore" badge: the label is exactly "before-restore".
[[nodiscard]] bool isBeforeRestoreSnapshot(const VaultSnapshotMetadata& metadata);

// A note of a snapshot as the lists name it: the last path component with every ".kestrow"
// removed ("Projects/2024/Plan.kestrow" is "Plan"), and the folders before it ("Projects/2024",
// empty at the top of the vault).
[[nodiscard]] std::string snapshotNoteName(std::string_view logicalPath);
[[nodiscard]] std::string snapshotNoteFolder(std::string_view logicalPath);

// "Restored N notes from the snapshot." with N the notes written back and those already equal.
[[nodiscard]] kf::Text fullRestoreMessage(const shell::InPlaceRestoreResult& result);
[[nodiscard]] kf::Text singleNoteRestoreMessage(shell::SingleNoteRestoreOutcome outcome,
                                                std::string_view logicalPath);
// "Another restore is already running." for the in-flight refusal, else "Restore failed: " and
// the failure's description.
[[nodiscard]] kf::Text restoreFailureMessage(const shell::RestoreFailure& failure);

}  // namespace kestrow::snapshots
