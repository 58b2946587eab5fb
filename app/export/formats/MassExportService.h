#pragma once

#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "app/rendered/settings/CopyFormat.h"
#include "core/markup/PrefixMapping.h"
#include "core/markup/TableFormat.h"
#include "platform/base/Expected.h"
#include "platform/base/Task.h"
#include "platform/base/Text.h"

namespace kestrow::clipboard {
class EmbeddedPictureSource;
}
namespace kestrow::sync {
class ParsedNoteSource;
}
namespace kestrow::vault {
struct NoteRef;
}

// Every note of the vault written in one copy format into a working folder and zipped into one
// archive in the temporary folder; the caller moves it where the user chose. Main thread; the
// zipping runs on a worker.
namespace kestrow::exporting {

using rendered::CopyFormat;

// What a save panel is asked for.
struct SaveLocationRequest {
  kf::Text title;
  kf::Text proposedName;
  // The one kind of file offered: its name and its lower-case extension.
  kf::Text fileKindName;
  std::string extension;
};

// A free-standing save panel of the desktop; new folders may be made in it.
class SaveLocationChooser {
 public:
  virtual ~SaveLocationChooser() = default;
  // The path the user chose; none when cancelled.
  [[nodiscard]] virtual kf::Task<std::optional<std::filesystem::path>> chooseSaveLocation(
      SaveLocationRequest request) = 0;
};

// The chooser the program installs at launch; nullptr removes it. Shared.
void installSaveLocationChooser(std::shared_ptr<SaveLocationChooser> chooser);

// A failure that ends a run, as the user reads it after "Backup failed: ".
struct MassExportError {
  std::string description;
  bool operator==(const MassExportError&) const = default;
};

// A note the run could not read, with why (both also logged).
struct UnreadNote {
  kf::Text vaultPath;
  std::string reason;
  bool operator==(const UnreadNote&) const = default;
};

struct MassExportOutcome {
  // The archive, in the temporary folder until the caller moves it.
  std::filesystem::path archive;
  // The notes of the vault when the run began, and those left out of the archive.
  int64_t noteCount = 0;
  std::vector<UnreadNote> unreadNotes;
};

// Timing of the writes of one run, in nanoseconds of the monotonic clock.
struct MassExportTiming {
  int64_t filesWritten = 0;
  int64_t totalWriteNanoseconds = 0;
  int64_t longestWriteNanoseconds = 0;
};

// The archive's file names: a note's base name (of its title) as it stands the first time, then
// with " 2", " 3"… A name is taken without regard to letter case, and a numbered name that
// another note already holds as its own ("Plan 2") moves on to the next number.
class ArchiveNames {
 public:
  // The next name for `baseName` with `extension` ("md"): "Plan.md", "Plan 2.md", …
  [[nodiscard]] kf::Text take(const kf::Text& baseName, kf::TextView extension);

 private:
  std::map<kf::Text, int64_t> counts_;
  std::set<kf::Text> taken_;
};

class MassExportService {
 public:
  struct Sources {
    // The vault's notes, newest first.
    std::function<std::vector<vault::NoteRef>()> notes;
    // Borrowed; outlives the service.
    sync::ParsedNoteSource* parsedNotes = nullptr;
    bool inlineFormattingDisabled = false;
    markup::PrefixMapping prefixMapping = markup::PrefixMapping::defaultMapping();
    markup::TableFormat tableFormat = markup::TableFormat::kestrow;
    // The open vault's folder: pictures are addressed in its media folder first, as the rendered
    // pane finds them; none: the application's media folder only.
    std::optional<std::filesystem::path> vaultURL;
    // Where the rtfd format reads the pictures it embeds; nullptr: none are embedded.
    const clipboard::EmbeddedPictureSource* pictures = nullptr;
    // The folder the working folder and the archive are made in; the system's by default.
    std::optional<std::filesystem::path> temporaryFolder;
  };

  explicit MassExportService(Sources sources) : sources_(std::move(sources)) {}

  // Asks the installed save panel for the archive's place ("Kestrow Export.zip", zip archives
  // only); none when cancelled or no panel is installed.
  [[nodiscard]] static kf::Task<std::optional<std::filesystem::path>> chooseSaveLocation();

  // Writes every note in `format` (progress texts "Exporting note i of n…", then "Creating zip
  // archive…") and zips them. A note that cannot be read is left out and listed in the outcome;
  // a note that cannot be written ends the run. After a failure nothing of the run is left
  // behind.
  [[nodiscard]] kf::Task<kf::Expected<MassExportOutcome, MassExportError>> exportAll(
      CopyFormat format, std::function<void(const kf::Text&)> progress);

  // The zip of `folder` (the folder as its one top-level entry) as a new file in the temporary
  // folder, written on a worker; nothing is left of it after a failure.
  [[nodiscard]] kf::Task<kf::Expected<std::filesystem::path, MassExportError>> zipFolder(
      std::filesystem::path folder) const;

  // The timing of the last run's writes.
  [[nodiscard]] const MassExportTiming& lastTiming() const { return timing_; }

 private:
  [[nodiscard]] std::filesystem::path temporaryFolder() const;

  Sources sources_;
  MassExportTiming timing_;
};

// The file extension of a format's files: md, txt, rtf, rtfd, html, md (Notes) and kestrow.
[[nodiscard]] kf::TextView massExportExtension(CopyFormat format);

// What the backup tells the user after the archive was moved into place: "Backed up
// successfully.", or, with notes left out, "Backed up N of M notes. Could not read: " and the
// first three names, then " (+ k more)".
[[nodiscard]] kf::Text backupOutcomeText(const MassExportOutcome& outcome);

}  // namespace kestrow::exporting
