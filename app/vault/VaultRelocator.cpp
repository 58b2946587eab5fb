/*
 * Copies one vault into another in four passes: notes, media, state files and themes. relocate
 * prepares the destination and hands one Result through the passes, which add their counts and
 * error texts to it, so a failed item or a failed listing does not stop the rest. A note whose
 * place is taken is compared by its bytes and may get a new title, while the other kinds are
 * passed over by name without comparing.
 */
#include "app/vault/VaultRelocator.h"

#include <array>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>

#include "app/vault/VaultManager.h"

namespace kestrow::vault::VaultRelocator {

namespace fs = std::filesystem;

namespace {

// copyStateFiles compares against the first two names literally to set its flags, so a rename has
// to be made in both places.
constexpr std::array<std::string_view, 4> stateFiles = {"settings.json", "smartFolders.json",
                                                        "pins.json", "spelling.json"};

// Looks at the entry itself without following a link, so a link whose target is gone still counts
// as something and its name is not reused.
bool somethingAt(const fs::path& path) {
  std::error_code error;
  return fs::symlink_status(path, error).type() != fs::file_type::not_found && !error;
}

// Direct entries of `folder` that are not hidden; nothing when it cannot be read.
std::vector<fs::path> visibleEntries(const fs::path& folder) {
  std::vector<fs::path> entries;
  std::error_code error;
  // An error in the middle of the walk ends it; the entries gathered up to then are still
  // returned.
  for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
    if (!it->path().filename().string().starts_with(".")) entries.push_back(it->path());
  }
  return entries;
}

// Copies a file or a whole folder to a `target` where nothing is; never replaces anything.
std::optional<std::string> copyNew(const fs::path& from, const fs::path& target) {
  std::error_code error;
  if (fs::is_directory(fs::symlink_status(from, error))) {
    // create_directory returns false without an error when the folder exists already. That is
    // turned into file_exists, since the recursive copy would otherwise merge into it.
    if (!fs::create_directory(target, error) && !error)
      error = std::make_error_code(std::errc::file_exists);
    if (!error) fs::copy(from, target, fs::copy_options::recursive, error);
  } else {
    fs::copy_file(from, target, fs::copy_options::none, error);
  }
  if (error) return error.message();
  return std::nullopt;
}

// The note's bytes written over `target` through a temporary file beside it, so a failure
// leaves the earlier destination file as it was.
std::optional<std::string> copyNote(const fs::path& from, const fs::path& target) {
  std::error_code error;
  fs::create_directories(target.parent_path(), error);
  if (error) return error.message();
  auto bytes = kf::readFile(from);
  if (!bytes) return bytes.error().message;
  if (auto written = kf::writeFileAtomically(target, *bytes); !written) {
    return written.error().message;
  }
  return std::nullopt;
}

// The file of "<title> 2", "<title> 3", ... in the note's folder: the first with nothing there.
fs::path freeTarget(const VaultManager& destination, const NoteFile& file) {
  // With "Plan 2" taken and "Plan 3" free, the loop tests 2, then 3, and returns the path for
  // "Plan 3".
  for (int64_t number = 2;; ++number) {
    const kf::Text title = file.title + u" " + kf::toUtf16(std::to_string(number));
    fs::path candidate = destination.fileURL(title, file.relativePath);
    if (!somethingAt(candidate)) return candidate;
  }
}

void copyNotes(const VaultManager& source, const VaultManager& destination, Result& result) {
  const auto listed = source.listNoteFiles();
  if (!listed) {
    result.errors.push_back("Failed to list the notes: " + listed.error().message);
    return;
  }
  for (const NoteFile& file : *listed) {
    fs::path target = destination.fileURL(file.title, file.relativePath);
    if (somethingAt(target)) {
      const auto there = kf::readFile(target);
      const auto here = kf::readFile(file.url);
      // Two unreadable files count as equal. If just one can be read they count as different: an
      // unreadable source then fails in copyNote and is reported, while an unreadable destination
      // file keeps its place and the note goes beside it.
      if ((!there && !here) || (there && here && *there == *here)) {
        ++result.filesSkipped;
        continue;
      }
      // The destination's own note stays; ours goes beside it under the next free title.
      target = freeTarget(destination, file);
    }
    if (auto failure = copyNote(file.url, target)) {
      result.errors.push_back("Failed to copy '" + kf::toUtf8(file.title) + "': " + *failure);
    } else {
      ++result.filesCopied;
    }
  }
}

void copyMedia(const VaultManager& source, const VaultManager& destination, Result& result) {
  const fs::path from = source.vaultURL() / VaultManager::mediaFolderName;
  const fs::path to = destination.vaultURL() / VaultManager::mediaFolderName;
  for (const fs::path& entry : visibleEntries(from)) {
    const fs::path target = to / entry.filename();
    // A folder whose name is taken is passed over whole, not merged. A folder that is copied adds
    // one to mediaCopied however much it holds.
    if (somethingAt(target)) continue;
    if (auto failure = copyNew(entry, target)) {
      result.errors.push_back("Failed to copy media '" + entry.filename().string() +
                              "': " + *failure);
    } else {
      ++result.mediaCopied;
    }
  }
}

void copyStateFiles(const VaultManager& source, const VaultManager& destination, Result& result) {
  const fs::path from = source.vaultURL() / VaultManager::stateFolderName;
  const fs::path to = destination.vaultURL() / VaultManager::stateFolderName;
  for (const std::string_view name : stateFiles) {
    if (!somethingAt(from / name) || somethingAt(to / name)) continue;
    if (auto failure = copyNew(from / name, to / name)) {
      result.errors.push_back("Failed to copy " + std::string(name) + ": " + *failure);
      continue;
    }
    if (name == "settings.json") result.settingsCopied = true;
    if (name == "smartFolders.json") result.smartFoldersCopied = true;
  }
}

void copyThemes(const VaultManager& source, const VaultManager& destination, Result& result) {
  const fs::path from = source.vaultURL() / VaultManager::stateFolderName / "themes";
  const fs::path to = destination.vaultURL() / VaultManager::stateFolderName / "themes";
  std::error_code error;
  if (!fs::is_directory(from, error)) return;
  // copyNew makes no parent folders, so this one is needed first. Its error is not checked here:
  // if the folder is missing, each copy below fails and reports itself.
  fs::create_directories(to, error);
  for (const fs::path& entry : visibleEntries(from)) {
    if (entry.extension() != ".json") continue;
    const fs::path target = to / entry.filename();
    if (somethingAt(target)) continue;
    if (auto failure = copyNew(entry, target)) {
      result.errors.push_back("Failed to copy theme '" + entry.filename().string() +
                              "': " + *failure);
    } else {
      ++result.themesCopied;
    }
  }
}

}  // namespace

kf::Expected<Result, kf::FsError> relocate(const VaultManager& source,
                                           const VaultManager& destination) {
  // Later failures go into Result::errors instead, so a returned Result does not mean that
  // everything was copied.
  if (auto ready = destination.ensureFolders(); !ready) return kf::unexpected(ready.error());
  Result result;
  copyNotes(source, destination, result);
  copyMedia(source, destination, result);
  copyStateFiles(source, destination, result);
  copyThemes(source, destination, result);
  return result;
}

}  // namespace kestrow::vault::VaultRelocator
