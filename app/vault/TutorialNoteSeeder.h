#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/base/Text.h"

namespace kestrow::vault {

class VaultManager;

// The tutorial note, in the user's language, with its three images: written into an empty
// vault once, and again on demand when the vault has none. The resources lie in the folder
// "TutorialSeed" of the application's resource folder (`resources`). Main thread only.
namespace TutorialNoteSeeder {

struct Variant {
  // The resource's name without ".kestrow".
  std::string resourceName;
  // The note's title (and so its file name) in the vault.
  kf::Text noteTitle;
  bool operator==(const Variant&) const = default;
};

// What of the launch decides whether a bound vault may be seeded.
struct SeedConditions {
  // "--seed-tutorial" or KESTROW_SEED_TUTORIAL=1: seed whatever else holds.
  bool seedTutorial = false;
  bool isBackground = false;
  // A vault path or an ephemeral vault was given at launch.
  bool hasVaultOverride = false;
};

struct Restored {
  // The tutorial note's folder and title joined by "/", or the title alone.
  kf::Text vaultPath;
  // False when an existing tutorial note was found, true when one was written now.
  bool restored = false;
  bool operator==(const Restored&) const = default;
};

inline constexpr std::string_view resourceFolder = "TutorialSeed";
inline constexpr std::string_view imageNames[] = {"harbor-morning-reed.jpg", "kelp-forest-tide.jpg",
                                                  "moss-river-stone.jpg"};

[[nodiscard]] const Variant& englishVariant();
// Language code ("de", "pt", ...) -> variant; English is not among them.
[[nodiscard]] const std::vector<std::pair<std::string, Variant>>& variants();

// The variant for the first preferred language that has one; English stops the search. Each
// identifier ("fr-CA", "pt_BR.UTF-8", "de") counts by its language code.
[[nodiscard]] Variant localizedVariant(const std::vector<std::string>& preferredLanguages);
// The user's preferred languages from the locale environment (LANGUAGE, LC_ALL, LC_MESSAGES,
// LANG), most preferred first, without "C" and "POSIX".
[[nodiscard]] std::vector<std::string> preferredLanguages();

// Writes the note `resourceName` as `noteTitle` in the vault root (never over an existing
// file) and copies the images into the media folder (never over existing ones). True when
// the note was written; a missing or failed image does not change that.
[[nodiscard]] bool copyTutorial(const VaultManager& manager, const std::filesystem::path& resources,
                                const std::string& resourceName, const kf::Text& noteTitle);

// Seeds a bound vault that holds no note and was never seeded, when the launch allows; then
// marks the vault seeded. True when the tutorial was written.
bool seedIfNeeded(const VaultManager& manager, const SeedConditions& conditions,
                  const std::filesystem::path& resources, const Variant& variant);

// The tutorial note already in the vault (in any language), else a new one written now;
// nullopt when writing failed. A vault that cannot be listed is not searched: a file at the
// note's own name is then taken for the tutorial (never replaced), else the note is written.
[[nodiscard]] std::optional<Restored> restore(const VaultManager& manager, const Variant& variant,
                                              const std::filesystem::path& resources);

}  // namespace TutorialNoteSeeder

}  // namespace kestrow::vault
