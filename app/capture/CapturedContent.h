#pragma once

#include <optional>

#include "platform/base/Text.h"

namespace kestrow::capture {

// Captured markup handed to the editor that shows its note.
struct CapturedContent {
  kf::Text text;
  // The note the capture goes into; none: whatever note the main editor shows.
  std::optional<kf::Text> targetVaultPath;
  bool operator==(const CapturedContent&) const = default;
};

// How one capture ended.
enum class CaptureOutcome {
  // Handed to an editor showing the target note.
  insertedInEditor,
  // Appended to the target's file.
  appendedToFile,
  // Nothing to capture (empty text).
  emptyText,
  // No target anywhere.
  noDestination,
  // The note list does not hold the target (or no note list is attached).
  targetMissing,
  // The target's file exists but could not be read as UTF-8 text; it was left as it was.
  unreadableFile,
  // Writing the file failed; nothing changed.
  writeFailed,
};

[[nodiscard]] constexpr bool isDelivered(CaptureOutcome outcome) {
  return outcome == CaptureOutcome::insertedInEditor || outcome == CaptureOutcome::appendedToFile;
}

}  // namespace kestrow::capture
