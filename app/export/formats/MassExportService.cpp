/*
 * Turns the vault's notes into files and those files into one zip. exportAll takes the notes one
 * at a time: it awaits the parsed note, resolves its find directives, groups the nodes into
 * sections, renders them as copy text and writes that under a name from ArchiveNames. A note that
 * fails to load is only recorded, while a failed write ends the run. zipFolder then reserves an
 * empty archive file and fills it on a worker. The save panel stands apart: chooseSaveLocation
 * asks a chooser installed for the whole process, and exportAll never consults it.
 */
#include "app/export/formats/MassExportService.h"

#include <chrono>
#include <cstdio>
#include <system_error>
#include <utility>

#include <fcntl.h>
#include <unistd.h>

#include "app/clipboard/RtfWriter.h"
#include "app/clipboard/copytext/NoteCopyText.h"
#include "app/clipboard/rich/MarkdownHTML.h"
#include "app/clipboard/rich/MarkdownRichText.h"
#include "app/export/folder/ExportFileName.h"
#include "app/rendered/FindDirectives.h"
#include "app/rendered/SectionBuilder.h"
#include "app/snapshots/ZipArchiveWriter.h"
#include "app/sync/ParsedNoteSource.h"
#include "app/sync/SyncEngine.h"
#include "app/vault/VaultStore.h"
#include "core/formatting/HTMLDocument.h"
#include "platform/base/CaseFold.h"
#include "platform/base/Fs.h"
#include "platform/base/Log.h"
#include "platform/base/Uuid.h"

namespace kestrow::exporting {

namespace {

namespace fs = std::filesystem;

const kf::Logger& massExportLog() {
  static const kf::Logger log("MassExportService");
  return log;
}

// Returns a reference to the one static slot, so that installing a chooser assigns through it and
// asking for a place reads it. The slot is empty until something is installed.
std::shared_ptr<SaveLocationChooser>& installedChooser() {
  static std::shared_ptr<SaveLocationChooser> chooser;
  return chooser;
}

int64_t monotonicNanoseconds() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

// Nanoseconds as milliseconds with a fixed number of decimals: 1234567 with 2 decimals gives
// "1.23", with 0 decimals "1".
std::string milliseconds(int64_t nanoseconds, int decimals) {
  char text[64];
  std::snprintf(text, sizeof text, "%.*f", decimals, static_cast<double>(nanoseconds) / 1e6);
  return text;
}

MassExportError errorOf(const kf::FsError& error) { return {.description = error.message}; }

// Removes a folder or file of a failed run; what cannot be removed stays.
void removeQuietly(const fs::path& path) {
  // The overload taking an error code reports a file system error there instead of throwing, so
  // clean-up does not replace the error the caller is about to return.
  std::error_code ignored;
  fs::remove_all(path, ignored);
}

// A new folder only this user may enter: "kestrow-export-" and six random characters.
kf::Expected<fs::path, MassExportError> makeWorkingFolder(const fs::path& parent) {
  // mkdtemp overwrites the six X characters in this buffer, so it has to be a writable string of
  // its own; after success it holds the real folder name.
  std::string pattern = (parent / "kestrow-export-XXXXXX").string();
  if (::mkdtemp(pattern.data()) == nullptr) {
    return kf::unexpected(errorOf(kf::FsError::posix(errno, "mkdtemp", parent)));
  }
  return fs::path(pattern);
}

// A name in `parent` that nothing else holds: the file is made empty (O_EXCL, 0600) and closed.
kf::Expected<fs::path, MassExportError> reserveArchive(const fs::path& parent) {
  const fs::path path =
      parent / ("kestrow-export-" + kf::toUtf8(kf::Uuid::random().text()) + ".zip");
  // O_EXCL makes the open fail if the name exists, even as a symbolic link. The empty file stays
  // in place to hold the name until the zip is written to it.
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd < 0) return kf::unexpected(errorOf(kf::FsError::posix(errno, "open", path)));
  ::close(fd);
  return path;
}

// The contents of a single-file note. Rich text and HTML are converted from the copy text, the
// title serving only the HTML wrapper; the remaining formats are written as the copy text itself
// in UTF-8. The rtfd case is listed for the switch, but writeNoteFile handles that format before
// calling here.
std::string fileBytes(CopyFormat format, const kf::Text& text, const kf::Text& title) {
  switch (format) {
    case CopyFormat::richText:
      return clipboard::RtfWriter::write(clipboard::markdownToRichText(text));
    case CopyFormat::html:
      return kf::toUtf8(formatting::wrapHTMLDocument(title, clipboard::markdownToHTML(text)));
    case CopyFormat::rtfd:
    case CopyFormat::markdown:
    case CopyFormat::plainText:
    case CopyFormat::appleNotes:
    case CopyFormat::kestrow:
      break;
  }
  return kf::toUtf8(text);
}

kf::Expected<void, kf::FsError> writeNoteFile(const fs::path& path, CopyFormat format,
                                              const kf::Text& text, const kf::Text& title,
                                              const clipboard::EmbeddedPictureSource* pictures) {
  if (format != CopyFormat::rtfd) {
    return kf::writeFileAtomically(path, fileBytes(format, text, title), kf::ExistingFile::keep);
  }
  // A package: the folder holds the rich text, its pictures inside it.
  std::error_code error;
  // create_directory also returns false, with no error set, when the folder already exists. EEXIST
  // stands in for that case, so the caller gets a real error rather than code 0.
  if (!fs::create_directory(path, error)) {
    return kf::unexpected(kf::FsError::posix(error ? error.value() : EEXIST, "mkdir", path));
  }
  // Without a picture source the plain rich-text conversion is used, so the package is still
  // written but embeds no pictures.
  const clipboard::RichText rich = pictures != nullptr
                                       ? clipboard::markdownToRTFDText(text, *pictures)
                                       : clipboard::markdownToRichText(text);
  return kf::writeFileAtomically(path / "TXT.rtf", clipboard::RtfWriter::write(rich),
                                 kf::ExistingFile::keep);
}

}  // namespace

void installSaveLocationChooser(std::shared_ptr<SaveLocationChooser> chooser) {
  installedChooser() = std::move(chooser);
}

// ArchiveNames puts this after the dot, so it carries none itself. Two formats share "md", which
// cannot clash within a run because a run writes one format.
kf::TextView massExportExtension(CopyFormat format) {
  switch (format) {
    case CopyFormat::markdown:
    case CopyFormat::appleNotes:
      return u"md";
    case CopyFormat::plainText:
      return u"txt";
    case CopyFormat::richText:
      return u"rtf";
    case CopyFormat::rtfd:
      return u"rtfd";
    case CopyFormat::html:
      return u"html";
    case CopyFormat::kestrow:
      return u"kestrow";
  }
  return u"md";
}

// Counts per lower-cased base name and checks the full name against those already given out. After
// "Plan" and "Plan 2" have become "Plan.md" and "Plan 2.md", a note titled "plan" starts at count
// 2, finds "plan 2.md" taken and gets "plan 3.md". The stored count lets the next "Plan" go on
// from there instead of trying the low numbers again.
kf::Text ArchiveNames::take(const kf::Text& baseName, kf::TextView extension) {
  const kf::Text key = kf::lowerPosix(baseName);
  int64_t& count = counts_[key];
  while (true) {
    ++count;
    kf::Text name = baseName;
    if (count > 1) name += u" " + kf::toUtf16(std::to_string(count));
    name += u"." + kf::Text(extension);
    // The set holds lower-cased names while the returned name keeps its letter case; insert
    // reports whether the name was still free.
    if (taken_.insert(kf::lowerPosix(name)).second) return name;
  }
}

kf::Text backupOutcomeText(const MassExportOutcome& outcome) {
  if (outcome.unreadNotes.empty()) return u"Backed up successfully.";
  const auto total = outcome.noteCount;
  const auto unread = static_cast<int64_t>(outcome.unreadNotes.size());
  kf::Text text = u"Backed up " + kf::toUtf16(std::to_string(total - unread)) + u" of " +
                  kf::toUtf16(std::to_string(total)) + u" notes. Could not read: ";
  // At most three paths are spelled out. With 10 notes of which 5 are unread, the text says "5 of
  // 10 notes", lists three paths and ends with " (+ 2 more)".
  constexpr size_t listed = 3;
  for (size_t at = 0; at < outcome.unreadNotes.size() && at < listed; ++at) {
    if (at > 0) text += u", ";
    text += outcome.unreadNotes[at].vaultPath;
  }
  if (outcome.unreadNotes.size() > listed) {
    text += u" (+ " + kf::toUtf16(std::to_string(outcome.unreadNotes.size() - listed)) + u" more)";
  }
  return text;
}

kf::Task<std::optional<fs::path>> MassExportService::chooseSaveLocation() {
  // A shared copy held in the coroutine keeps the chooser alive while the panel is open, even if
  // another one is installed meanwhile.
  const std::shared_ptr<SaveLocationChooser> chooser = installedChooser();
  if (!chooser) co_return std::nullopt;
  SaveLocationRequest request{.title = u"Back Up All Notes",
                              .proposedName = u"Kestrow Export.zip",
                              .fileKindName = u"Zip archive",
                              .extension = "zip"};
  auto choosing = chooser->chooseSaveLocation(std::move(request));
  co_return co_await std::move(choosing);
}

// A folder set in the sources wins; otherwise the system's is used, or /tmp when the system cannot
// name one. The working folder and the archive both go through here.
fs::path MassExportService::temporaryFolder() const {
  if (sources_.temporaryFolder) return *sources_.temporaryFolder;
  std::error_code error;
  fs::path folder = fs::temp_directory_path(error);
  return error ? fs::path("/tmp") : folder;
}

kf::Task<kf::Expected<MassExportOutcome, MassExportError>> MassExportService::exportAll(
    CopyFormat format, std::function<void(const kf::Text&)> progress) {
  // The list is taken once, so the count and the progress numbers stay fixed during the run. A
  // source without a notes function counts as an empty vault, which still goes on to zip the empty
  // folder.
  const std::vector<vault::NoteRef> notes =
      sources_.notes ? sources_.notes() : std::vector<vault::NoteRef>{};
  const auto count = static_cast<int64_t>(notes.size());
  auto folder = makeWorkingFolder(temporaryFolder());
  if (!folder) co_return kf::unexpected(folder.error());
  const fs::path working = *folder;

  MassExportOutcome outcome{.noteCount = count};
  ArchiveNames names;
  // Cleared here so that lastTiming never mixes two consecutive runs.
  timing_ = {};
  const int64_t started = monotonicNanoseconds();
  const kf::TextView extension = massExportExtension(format);
  for (int64_t index = 0; index < count; ++index) {
    const vault::NoteRef& note = notes[static_cast<size_t>(index)];
    if (progress) {
      // Reported before the note is read, so notes that turn out unreadable are counted in the
      // progress too.
      progress(u"Exporting note " + kf::toUtf16(std::to_string(index + 1)) + u" of " +
               kf::toUtf16(std::to_string(count)) + u"…");
    }
    if (sources_.parsedNotes == nullptr) {
      // Without a parser the run does not fail: each note is listed as unread and the outcome
      // carries that to the user.
      outcome.unreadNotes.push_back({.vaultPath = note.vaultPath, .reason = "no parsed notes"});
      continue;
    }
    auto loading = sources_.parsedNotes->parsedNote(note.vaultPath);
    const auto parsed = co_await std::move(loading);
    // Covers three cases: the load failed, it gave no note, or the note has no document. Only the
    // first has an error message; the other two are recorded as "not parsed".
    if (!parsed || !*parsed || !(*parsed)->document) {
      std::string reason = parsed ? std::string("not parsed") : parsed.error().message;
      massExportLog().error("mass-export: could not read {}: {}", note.vaultPath, reason);
      outcome.unreadNotes.push_back({.vaultPath = note.vaultPath, .reason = std::move(reason)});
      continue;
    }
    // A reference into the result held by parsed, which stays alive in the coroutine to the end of
    // this pass.
    const sync::ParsedNote& read = **parsed;
    const rendered::DisplayNodes display =
        rendered::resolveFindDirectives(sync::SyncEngine::flattenedItems(*read.document),
                                        sources_.prefixMapping, sources_.inlineFormattingDisabled);
    const std::vector<rendered::RenderedSectionPtr> sections =
        rendered::makeSections(display.nodes, rendered::CategoryLists::builtIn(),
                               read.footnotePairs, sources_.tableFormat);
    // The name is taken only after the note was read, so an unread note uses up no number.
    const kf::Text name = names.take(exportFileBaseName(note.title, extension, 8), extension);

    // The measured span starts before the copy text is built, so the timings include rendering as
    // well as the file write.
    const int64_t writeStarted = monotonicNanoseconds();
    const kf::Text text =
        clipboard::noteCopyText(sections, display.directives, sources_.vaultURL, format);
    auto written =
        writeNoteFile(working / kf::toUtf8(name), format, text, note.title, sources_.pictures);
    if (!written) {
      massExportLog().error("mass-export: writing {} failed: {}", name, written.error().message);
      // Files already written for earlier notes go too, since no archive will be made from them.
      removeQuietly(working);
      co_return kf::unexpected(errorOf(written.error()));
    }
    // Gives up the main thread's turn after each written file, so a long run does not hold it from
    // start to end.
    co_await kf::nextTurn();
    const int64_t elapsed = monotonicNanoseconds() - writeStarted;
    ++timing_.filesWritten;
    timing_.totalWriteNanoseconds += elapsed;
    timing_.longestWriteNanoseconds = std::max(timing_.longestWriteNanoseconds, elapsed);
  }
  if (progress) progress(u"Creating zip archive…");
  // When no note could be written the file count is 0, and the division must be skipped.
  const int64_t mean =
      timing_.filesWritten == 0 ? 0 : timing_.totalWriteNanoseconds / timing_.filesWritten;
  massExportLog().info("mass-export: {} files, write mean={}ms max={}ms, total={}ms pre-zip",
                       timing_.filesWritten, kf::pub(milliseconds(mean, 2)),
                       kf::pub(milliseconds(timing_.longestWriteNanoseconds, 2)),
                       kf::pub(milliseconds(monotonicNanoseconds() - started, 0)));
  auto zipping = zipFolder(working);
  auto archive = co_await std::move(zipping);
  // Removed before the result is checked, so the working folder goes on success and failure alike.
  removeQuietly(working);
  if (!archive) co_return kf::unexpected(archive.error());
  outcome.archive = std::move(*archive);
  co_return outcome;
}

kf::Task<kf::Expected<fs::path, MassExportError>> MassExportService::zipFolder(
    fs::path folder) const {
  // The archive is made beside the working folder, not inside it, so it cannot become one of its
  // own entries.
  auto reserved = reserveArchive(temporaryFolder());
  if (!reserved) co_return kf::unexpected(reserved.error());
  fs::path archive = std::move(*reserved);
  // A named callable: g++ 12 destroys a lambda temporary of a co_await expression twice.
  auto work = [folder, archive]() -> kf::Expected<void, kf::FsError> {
    // Runs on the worker with its own copies of both paths, so it shares no locals with the
    // suspended coroutine.
    auto entries = snapshots::ZipArchiveWriter::folderEntries(folder);
    if (!entries) return kf::unexpected(entries.error());
    return snapshots::ZipArchiveWriter::write(archive, *entries);
  };
  kf::Expected<void, kf::FsError> written =
      co_await kf::onBackground(kf::TaskPriority::utility, std::move(work));
  if (!written) {
    massExportLog().error("mass-export: zipping failed: {}", written.error().message);
    // The reserved file exists from the start, so a failed write must remove it even if nothing
    // was put in it.
    removeQuietly(archive);
    co_return kf::unexpected(errorOf(written.error()));
  }
  // Made here, not moved out of a named local: the returned value is built once.
  kf::Expected<fs::path, MassExportError> zipped(std::move(archive));
  co_return zipped;
}

}  // namespace kestrow::exporting
