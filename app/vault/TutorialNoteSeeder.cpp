/*
 * Chooses a tutorial variant by language and writes its note and images into a vault. Seeding and
 * restoring share copyTutorial but differ in caution: seedIfNeeded gives up when the vault is
 * marked, holds a note or cannot be listed, while restore looks for an existing tutorial and
 * otherwise writes one. Both set the tutorialSeeded setting only after the note is written, so a
 * failed copy leaves the vault unmarked.
 */
#include "app/vault/TutorialNoteSeeder.h"

#include <algorithm>
#include <cctype>
#include <system_error>

#include <glib.h>

#include "app/vault/NotePath.h"
#include "app/vault/VaultManager.h"
#include "app/vault/VaultSettings.h"
#include "app/vault/WriteEchoTracker.h"
#include "platform/base/CoordinatedFileIO.h"
#include "platform/base/Log.h"
#include "platform/base/TextCompare.h"

namespace kestrow::vault::TutorialNoteSeeder {

namespace fs = std::filesystem;

namespace {

const kf::Logger& logger() {
  static const kf::Logger log{"TutorialSeed"};
  return log;
}

// "pt_BR.UTF-8" -> "pt", "de-CH" -> "de"; the whole identifier when nothing precedes a
// separator.
std::string languageCode(std::string_view identifier) {
  // For "pt_BR.UTF-8" the first separator is at 2, which leaves "pt". Without a separator, end is
  // npos and substr keeps the whole text.
  const size_t end = identifier.find_first_of("-_.@");
  std::string code(end == 0 ? identifier : identifier.substr(0, end));
  std::transform(code.begin(), code.end(), code.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return code;
}

// Whether anything (a file, a folder, a dangling link) is at `path`.
bool holdsAnEntry(const fs::path& path) {
  std::error_code error;
  return fs::exists(fs::symlink_status(path, error));
}

}  // namespace

const Variant& englishVariant() {
  static const Variant english{.resourceName = "Welcome to Kestrow",
                               .noteTitle = u"Welcome to Kestrow"};
  return english;
}

// Keys are bare lower-case language codes, as languageCode gives them, so "pt-PT" also gets the
// pt-BR resource. The restore function finds existing tutorials by these titles: after a title is
// changed, notes written under the old one are no longer recognized.
const std::vector<std::pair<std::string, Variant>>& variants() {
  static const std::vector<std::pair<std::string, Variant>> table = {
      {"de", {"Welcome to Kestrow.de", u"Willkommen bei Kestrow"}},
      {"es", {"Welcome to Kestrow.es", u"Te damos la bienvenida a Kestrow"}},
      {"fr", {"Welcome to Kestrow.fr", u"Bienvenue dans Kestrow"}},
      {"it", {"Welcome to Kestrow.it", u"Ti diamo il benvenuto in Kestrow"}},
      {"ja", {"Welcome to Kestrow.ja", u"Kestrow\u3078\u3088\u3046\u3053\u305d"}},
      {"nl", {"Welcome to Kestrow.nl", u"Welkom bij Kestrow"}},
      {"pt", {"Welcome to Kestrow.pt-BR", u"Boas-vindas ao Kestrow"}},
  };
  return table;
}

Variant localizedVariant(const std::vector<std::string>& preferredLanguages) {
  for (const std::string& identifier : preferredLanguages) {
    const std::string code = languageCode(identifier);
    // English needs its own test because the table lacks it. For "sv", "en_US", "de" the answer is
    // English; without this line the search would go on to German.
    if (code == "en") return englishVariant();
    for (const auto& [language, variant] : variants()) {
      if (language == code) return variant;
    }
  }
  return englishVariant();
}

std::vector<std::string> preferredLanguages() {
  std::vector<std::string> languages;
  // GLib owns this null-terminated array, so the names are copied. An empty result is fine:
  // localizedVariant then answers English.
  for (const gchar* const* name = g_get_language_names(); *name != nullptr; ++name) {
    const std::string_view value = *name;
    if (value == "C" || value == "POSIX" || value.starts_with("C.")) continue;
    languages.emplace_back(value);
  }
  return languages;
}

bool copyTutorial(const VaultManager& manager, const fs::path& resources,
                  const std::string& resourceName, const kf::Text& noteTitle) {
  const fs::path folder = resources / resourceFolder;
  // The text is read and checked before anything is made in the vault, so a missing resource
  // leaves the vault untouched.
  const auto text = kf::readFile(folder / (resourceName + ".kestrow"));
  if (!text || !kf::isValidUtf8(*text)) {
    logger().error("Tutorial seed resource missing from bundle; skipping copy");
    return false;
  }
  if (auto ready = manager.ensureFolders(); !ready) {
    logger().error("Tutorial note write failed: {}", ready.error().message);
    return false;
  }
  const fs::path target = manager.fileURL(noteTitle, std::nullopt);
  // Never over an existing file: it may be the user's edited tutorial or another note.
  if (auto written = kf::CoordinatedFileIO::write(*text, target, kf::ExistingFile::keep);
      !written) {
    logger().error("Tutorial note write failed: {}", written.error().message);
    return false;
  }
  // Recorded only once the write has succeeded, with the path and bytes that were written.
  manager.echoTracker()->recordWrite(target, std::string_view(*text));

  const fs::path media = manager.vaultURL() / VaultManager::mediaFolderName;
  // The note is already in place, so a problem with one image is logged and the loop goes on to
  // the next.
  for (const std::string_view name : imageNames) {
    const fs::path source = folder / name;
    std::error_code error;
    if (!fs::is_regular_file(source, error)) {
      logger().error("Tutorial media {} missing from bundle", kf::pub(std::string(name)));
      continue;
    }
    // An image already there is passed over silently; copy_file with no options would report it as
    // an error. The link itself is examined, so a dangling link counts as present too.
    if (fs::exists(fs::symlink_status(media / name, error))) continue;
    if (!fs::copy_file(source, media / name, fs::copy_options::none, error)) {
      logger().error("Tutorial media copy failed for {}: {}", kf::pub(std::string(name)),
                     error.message());
    }
  }
  return true;
}

bool seedIfNeeded(const VaultManager& manager, const SeedConditions& conditions,
                  const fs::path& resources, const Variant& variant) {
  // The seedTutorial flag outweighs the two other launch conditions, but not the checks below: a
  // marked vault or one with notes is still left alone.
  const bool allowed =
      conditions.seedTutorial || (!conditions.isBackground && !conditions.hasVaultOverride);
  if (!allowed) return false;
  VaultSettings settings = manager.loadSettings();
  if (settings.tutorialSeeded) return false;
  // A vault that cannot be listed may well hold notes: it is never seeded.
  const auto listed = manager.listNoteFiles();
  if (!listed || !listed->empty()) return false;
  if (!copyTutorial(manager, resources, variant.resourceName, variant.noteTitle)) return false;
  settings.tutorialSeeded = true;
  // A failed save still counts as seeded, since the note exists. While that note stays in the
  // vault, the listing check above prevents a second seeding.
  if (auto saved = manager.saveSettings(settings); !saved) {
    logger().error("Tutorial seed marker write failed: {}", saved.error().message);
  }
  logger().info("Seeded tutorial note into {}", kf::pub(manager.vaultURL()));
  return true;
}

std::optional<Restored> restore(const VaultManager& manager, const Variant& variant,
                                const fs::path& resources) {
  // Titles in order of preference: the requested variant, English, then the rest sorted by title,
  // whatever the table's order. For German that is "Willkommen bei Kestrow", "Welcome to Kestrow",
  // "Bienvenue dans Kestrow" and so on. The requested title is not repeated.
  std::vector<kf::Text> candidates{kf::nfc(variant.noteTitle)};
  std::vector<kf::Text> others{kf::nfc(englishVariant().noteTitle)};
  std::vector<kf::Text> localized;
  for (const auto& [code, entry] : variants()) localized.push_back(kf::nfc(entry.noteTitle));
  std::sort(localized.begin(), localized.end());
  others.insert(others.end(), localized.begin(), localized.end());
  for (kf::Text& title : others) {
    if (title != candidates.front()) candidates.push_back(std::move(title));
  }

  // Asked for by the user: a vault that cannot be listed (or whose folder is not made yet) is
  // not searched, and the note is written all the same.
  const auto listed = manager.listNoteFiles();
  if (listed) {
    // Candidates form the outer loop so that the preferred title wins over the order in which
    // files were listed. Notes in subfolders count as well.
    for (const kf::Text& candidate : candidates) {
      for (const NoteFile& file : *listed) {
        if (kf::nfc(file.title) == candidate) {
          return Restored{.vaultPath = joinRelativePath(file.relativePath, file.title),
                          .restored = false};
        }
      }
    }
  } else if (holdsAnEntry(manager.fileURL(variant.noteTitle, std::nullopt))) {
    // Unlisted, a note at the tutorial's own name is the tutorial found, never replaced.
    return Restored{.vaultPath = kf::nfc(variant.noteTitle), .restored = false};
  }
  if (!copyTutorial(manager, resources, variant.resourceName, variant.noteTitle)) {
    return std::nullopt;
  }
  // Marking the vault here keeps seedIfNeeded from writing the tutorial again if the user later
  // empties the vault. The save's result is dropped because the note is already written.
  VaultSettings settings = manager.loadSettings();
  if (!settings.tutorialSeeded) {
    settings.tutorialSeeded = true;
    (void)manager.saveSettings(settings);
  }
  logger().info("Restored tutorial note into {}", kf::pub(manager.vaultURL()));
  return Restored{.vaultPath = kf::nfc(variant.noteTitle), .restored = true};
}

}  // namespace kestrow::vault::TutorialNoteSeeder
