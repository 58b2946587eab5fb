/*
 * Builds display text from snapshot metadata, archive paths and restore results, keeping no state
 * between calls. A row's text joins the note count with the archive size; the size is first scaled
 * to a unit, then formatted with the locale's decimal separator. Note names and folders are cut
 * out of archive paths by string search alone, without touching the disk. The failure text
 * recognizes a refused restore by its code string, taken from the same service function that
 * produced it.
 */
#include "app/snapshots/SnapshotRestoreTexts.h"

#include <array>
#include <cmath>

#include "app/snapshots/VaultSnapshotService.h"
#include "platform/base/DateFormat.h"
#include "platform/base/L10n.h"
#include "platform/base/Number.h"

namespace kestrow::snapshots {

namespace {

constexpr std::string_view noteExtension = ".kestrow";

// Returns a view into `path`, so the caller's string must outlive the result. A path without a
// slash is its own last component.
std::string_view lastComponent(std::string_view path) {
  const size_t slash = path.rfind('/');
  return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

// `value` with `fractionDigits` decimals, trailing zeros (and a bare separator) dropped, in the
// locale's decimal separator.
kf::Text decimalText(double value, int fractionDigits) {
  std::string digits = kf::formatFixed(value, fractionDigits);
  // Zeros are stripped only after a point was found: "12.50" becomes "12.5" and "12.0" becomes
  // "12", but "100" keeps its zeros.
  if (digits.find('.') != std::string::npos) {
    while (digits.back() == '0') digits.pop_back();
    if (digits.back() == '.') digits.pop_back();
  }
  kf::Text text;
  for (const char c : digits) {
    if (c == '.') {
      text += kf::decimalSeparator();
    } else {
      text += static_cast<char16_t>(c);
    }
  }
  return text;
}

}  // namespace

kf::Text snapshotDateText(kf::Date createdAt) {
  return kf::formatDateStyles(createdAt, kf::DateStyle::mediumStyle, kf::DateStyle::shortStyle);
}

kf::Text fileSizeText(int64_t bytes) {
  const char* comment = "A file size";
  // Zero and negative values also end here and print as a plain byte count.
  if (bytes < 1000) {
    return bytes == 1 ? kf::tr("1 byte", comment) : kf::trf("%lld bytes", comment, bytes);
  }
  struct Unit {
    const char* format;
    int fractionDigits;
  };
  constexpr std::array<Unit, 5> units{{
      {"%@ KB", 0},
      {"%@ MB", 1},
      {"%@ GB", 2},
      {"%@ TB", 2},
      {"%@ PB", 2},
  }};
  // The value is divided once up front because the table starts at KB, so `unit` 0 already means
  // thousands of bytes.
  double value = static_cast<double>(bytes) / 1000.0;
  size_t unit = 0;
  // Rounding may reach the next unit: 999 999 bytes are "1 MB", not "1000 KB".
  while (unit + 1 < units.size()) {
    // The test uses the rounding of the unit at hand. 999 960 000 bytes are 999.96 MB, which one
    // decimal rounds to 1000.0, so the loop moves on and prints "1 GB". The last unit takes
    // whatever is left.
    const double scale = std::pow(10.0, units[unit].fractionDigits);
    if (std::round(value * scale) / scale < 1000.0) break;
    value /= 1000.0;
    ++unit;
  }
  return kf::trf(units[unit].format, comment, decimalText(value, units[unit].fractionDigits));
}

kf::Text snapshotCountsLine(const VaultSnapshotMetadata& metadata) {
  kf::Text line = kf::appStrings.trp("%lld note", "%lld notes",
                                     "Snapshot row: the notes in a snapshot", metadata.noteCount);
  line += u" · ";
  line += fileSizeText(metadata.zipBytes);
  if (!metadata.skippedDatalessPaths.empty()) {
    line += u" · ";
    line += kf::appStrings.trp("%lld file not downloaded", "%lld files not downloaded",
                               "Snapshot row: files the snapshot left out because they were not "
                               "on this computer",
                               static_cast<int64_t>(metadata.skippedDatalessPaths.size()));
  }
  return line;
}

bool isBeforeRestoreSnapshot(const VaultSnapshotMetadata& metadata) {
  // An absent label compares unequal to the text, so an ordinary snapshot needs no separate check.
  return metadata.label == "before-restore";
}

std::string snapshotNoteName(std::string_view logicalPath) {
  std::string name(lastComponent(logicalPath));
  // Each search starts again from the front because an erase can join the pieces around it into a
  // new match: "a.kes.kestrowtrow" becomes "a.kestrow" and then "a".
  for (size_t found = name.find(noteExtension); found != std::string::npos;
       found = name.find(noteExtension)) {
    name.erase(found, noteExtension.size());
  }
  return name;
}

std::string snapshotNoteFolder(std::string_view logicalPath) {
  const size_t slash = logicalPath.rfind('/');
  return slash == std::string_view::npos ? std::string()
                                         : std::string(logicalPath.substr(0, slash));
}

// With 3 notes written back and 39 already equal, the message says 42.
kf::Text fullRestoreMessage(const shell::InPlaceRestoreResult& result) {
  // Notes moved to the Trash are not counted: they are not in the snapshot.
  return kf::appStrings.trp(
      "Restored %lld note from the snapshot.", "Restored %lld notes from the snapshot.",
      "Snapshot settings: a full restore", result.notesRestored + result.notesSkippedIdentical);
}

kf::Text singleNoteRestoreMessage(shell::SingleNoteRestoreOutcome outcome,
                                  std::string_view logicalPath) {
  const std::string name = snapshotNoteName(logicalPath);
  const char* comment = "Snapshot settings: one note restored";
  switch (outcome) {
    case shell::SingleNoteRestoreOutcome::restored:
      return kf::trf("Restored “%@”. The previous version moved to the Trash.", comment, name);
    case shell::SingleNoteRestoreOutcome::recreated:
      return kf::trf("Created “%@” from the snapshot.", comment, name);
    case shell::SingleNoteRestoreOutcome::unchanged:
      return kf::trf("The note “%@” already matches the snapshot.", comment, name);
  }
  // Reached only by a value outside the enumeration, since the switch handles each named outcome.
  return {};
}

kf::Text restoreFailureMessage(const shell::RestoreFailure& failure) {
  if (failure.code == VaultSnapshotService::restoreErrorName(
                          VaultSnapshotService::RestoreError::restoreAlreadyInFlight)) {
    return kf::tr("Another restore is already running.", "Snapshot settings: a refused restore");
  }
  return kf::trf("Restore failed: %@", "Snapshot settings: a failed restore", failure.message);
}

}  // namespace kestrow::snapshots
