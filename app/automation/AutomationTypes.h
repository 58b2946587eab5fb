#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/base/Date.h"
#include "platform/base/Fs.h"
#include "platform/base/Text.h"

namespace kestrow::vault {
struct NoteRef;
}  // namespace kestrow::vault

namespace kestrow::editor {
struct Note;
}  // namespace kestrow::editor

namespace kestrow::automation {

// The note an automation operation acted on, as other programs are told of it.
struct AutomationNoteRef {
  kf::Text vaultPath;
  kf::Text title;
  kf::Date createdAt;
  kf::Date updatedAt;
  bool operator==(const AutomationNoteRef&) const = default;

  [[nodiscard]] static AutomationNoteRef of(const vault::NoteRef& ref);
  [[nodiscard]] static AutomationNoteRef of(const editor::Note& note);
};

// One note of a listing.
using NoteSummary = AutomationNoteRef;

enum class ContentFormat { raw, markdown, html };

// "raw", "markdown", "html".
[[nodiscard]] std::string_view contentFormatName(ContentFormat format);
[[nodiscard]] std::optional<ContentFormat> contentFormatNamed(std::string_view name);

struct NoteContent {
  AutomationNoteRef ref;
  kf::Date createdAt;
  kf::Date updatedAt;
  kf::Text text;
  ContentFormat format = ContentFormat::raw;
  bool operator==(const NoteContent&) const = default;
};

// One page of a listing: the notes, how many matched in all, and the offset asked for (never
// negative, possibly past the end).
struct NoteListPage {
  std::vector<NoteSummary> notes;
  int64_t total = 0;
  int64_t offset = 0;
  bool operator==(const NoteListPage&) const = default;
};

// A file's content made ready to become a note: its UTF-8 text, converted to note markup when
// the file is Markdown, and a creation date for the new note when one is to be kept.
struct PreparedImport {
  kf::Text body;
  std::optional<kf::Date> preservedCreatedAt;
  bool operator==(const PreparedImport&) const = default;
};

// What other programs may do to a note's timers.
enum class TimerControl { start, pause, restart };

// "start", "pause", "restart".
[[nodiscard]] std::string_view timerControlName(TimerControl control);

// A timer request's answer: how many tracked timers it addressed, and how many it changed.
struct TimerControlResult {
  AutomationNoteRef ref;
  int64_t tracked = 0;
  int64_t changed = 0;
  bool operator==(const TimerControlResult&) const = default;
};

// Why an automation operation failed. `detail` is the parameter or destination name of the
// first two codes and the taken vault path of `titleCollision`; the file codes carry the file
// system's error.
struct AutomationError {
  enum class Code {
    missingParameter,
    noMatchingExportDestination,
    noteNotFound,
    noNoteSpecified,
    renderFailed,
    noTrackedTimers,
    // The note's file exists but could not be read (or is not UTF-8): nothing was written.
    fileReadFailed,
    // The note's file could not be written; the file and every store are as they were.
    fileWriteFailed,
    // The note's file could not be moved (another file is at the target): nothing changed.
    fileMoveFailed,
    // The note's file could not be moved to the Trash: the note is still there.
    trashFailed,
    // Another note already has the vault path `detail` a rename would give.
    titleCollision,
    // No writer of the Apple Notes clipboard format is installed.
    appleNotesUnavailable,
  };

  Code code = Code::noteNotFound;
  kf::Text detail;
  std::optional<kf::FsError> fileError;
  bool operator==(const AutomationError&) const = default;

  [[nodiscard]] static AutomationError of(Code code, kf::Text detail = {}) {
    return AutomationError{.code = code, .detail = std::move(detail), .fileError = std::nullopt};
  }
  [[nodiscard]] static AutomationError ofFile(Code code, kf::FsError error) {
    return AutomationError{.code = code, .detail = {}, .fileError = std::move(error)};
  }
  // The message other programs and the user are shown.
  [[nodiscard]] std::string errorDescription() const;
};

}  // namespace kestrow::automation
