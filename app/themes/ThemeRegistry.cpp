/*
 * Turns folders of JSON theme files into the ordered theme list that the rest of the application
 * reads. `assemble` lists the files, decodes them into documents keyed by id, resolves each
 * document into a `Theme`, sorts the results for display and hashes the sources. It stores nothing
 * itself. The constructor and `reload` move its result into the members, and `reload` uses the
 * hash to skip publishing when the files are unchanged. A file or theme that fails becomes a
 * diagnostic and the rest still load.
 */
#include "app/themes/ThemeRegistry.h"

#include <algorithm>
#include <chrono>
#include <set>
#include <string>
#include <system_error>
#include <unordered_set>
#include <utility>

#include "app/themes/SystemColors.h"
#include "core/themes/ThemeResolver.h"
#include "platform/base/Fs.h"
#include "platform/base/Hasher.h"
#include "platform/base/MainThread.h"
#include "platform/base/Paths.h"

namespace kestrow::themes {
namespace {

namespace fs = std::filesystem;

// Read from the steady clock, which never runs backwards, so a later reading is never smaller than
// an earlier one. Only differences between readings mean anything.
uint64_t monotonicNanoseconds() {
  return static_cast<uint64_t>(std::chrono::duration_cast<std::chrono::nanoseconds>(
                                   std::chrono::steady_clock::now().time_since_epoch())
                                   .count());
}

// `start` must not be later than `end`, because the subtraction is unsigned and would wrap.
// 2,500,000 ns between them gives 2.5.
double millisecondsBetween(uint64_t start, uint64_t end) {
  return static_cast<double>(end - start) / 1'000'000.0;
}

kf::Text fileNameOf(const fs::path& path) { return kf::toUtf16(path.filename().string()); }

// The collections one load fills as it reads the resource files and then the vault's.
struct Ingest {
  // Used only for the signature; the themes are built from `documents`.
  std::vector<std::pair<std::string, std::string>> sources;  // full path, bytes
  // The labels are views of the string literals that `assemble` passes, so they outlive the map.
  std::map<kf::Text, kf::TextView> labels;                   // accepted id -> source label
  std::vector<ThemeRegistry::LoadDiagnostic> diagnostics;
  std::map<kf::Text, ThemeDocument> documents;  // ascending code-point order of the id
};

// Adds the files of one source to `ingest`. Within one label the first file to claim an id wins;
// across labels the later call wins. With "ocean" in the bundle and in two user files, the first
// user file replaces the bundled document and changes the label to "user", so the second is
// reported as a duplicate.
void decodeThemes(const std::vector<fs::path>& files, kf::TextView label, Ingest& ingest) {
  for (const auto& file : files) {
    std::error_code sizeError;
    const auto size = fs::file_size(file, sizeError);
    // A file of exactly 1,048,576 bytes is still read. When the size can't be determined, the read
    // below is left to succeed or to report the error.
    if (!sizeError && size > ThemeRegistry::maxThemeFileBytes) {
      // Unread, but its path and size still count towards the signature, so that adding or
      // resizing such a file is published (with its diagnostic) by an unforced reload.
      ingest.sources.emplace_back(file.string(), "oversized " + std::to_string(size));
      ingest.diagnostics.push_back(
          {fileNameOf(file), u"The theme file is larger than 1 MiB and was not read."});
      continue;
    }
    auto bytes = kf::readFile(file);
    if (!bytes) {
      ingest.diagnostics.push_back({fileNameOf(file), kf::toUtf16(bytes.error().message)});
      continue;
    }
    // Recorded before decoding, so a malformed file counts towards the signature too and
    // correcting it is noticed by an unforced reload.
    ingest.sources.emplace_back(file.string(), *bytes);
    auto document = ThemeDocument::decode(*bytes);
    if (!document) {
      ingest.diagnostics.push_back({fileNameOf(file), kf::toUtf16(document.error().describe())});
      continue;
    }
    // A copy, because the document that holds the id is moved from below while the id is still
    // needed.
    const kf::Text id = document->id;
    if (const auto earlier = ingest.labels.find(id); earlier != ingest.labels.end()) {
      if (earlier->second == label) {
        ingest.diagnostics.push_back(
            {fileNameOf(file), u"Duplicate theme id '" + id + u"' in " + kf::Text(label) +
                                   u" \u2014 keeping the first occurrence."});
        continue;
      }
    }
    // Reached for a new id or for one last taken from another label; in the second case the
    // earlier document is replaced whole, not merged.
    ingest.documents.insert_or_assign(id, std::move(*document));
    ingest.labels.insert_or_assign(id, label);
  }
}

// The folder's own entries whose extension is exactly ".json", hidden ones and folders left
// out. Sorted by name: the order the directory happens to list in is not stable across
// filesystems, and it decides which of two duplicates wins.
std::vector<fs::path> jsonFilesIn(const fs::path& folder) {
  std::vector<fs::path> files;
  std::error_code error;
  fs::directory_iterator it(folder, error);
  if (error) return {};
  for (const fs::directory_iterator end; it != end; it.increment(error)) {
    if (error) return {};
    const fs::path& path = it->path();
    const std::string name = path.filename().string();
    if (name.empty() || name.front() == '.') continue;
    // The comparison is case-sensitive: "ocean.JSON" is left out.
    if (path.extension() != ".json") continue;
    std::error_code kindError;
    // If the kind can't be determined the entry stays in the list, and `decodeThemes` deals with
    // it when it tries to read it.
    if (it->is_directory(kindError)) continue;
    files.push_back(path);
  }
  std::sort(files.begin(), files.end());
  return files;
}

}  // namespace

// The keys must stay the same as those `fromJson` looks up, since it rejects an object that lacks
// one of them.
kf::Json ThemeRegistry::AssembleStats::toJson() const {
  kf::JsonObject object;
  object.append("ingestMs", ingestMs);
  object.append("resolveMs", resolveMs);
  object.append("totalMs", totalMs);
  object.append("themeCount", themeCount);
  object.append("diagnosticCount", diagnosticCount);
  return object;
}

// All or nothing: a value that is not an object, a missing key or a value of the wrong type gives
// nullopt, never partly filled stats.
std::optional<ThemeRegistry::AssembleStats> ThemeRegistry::AssembleStats::fromJson(
    const kf::Json& json) {
  const kf::JsonObject* object = json.ifObject();
  if (!object) return std::nullopt;
  // Accepts integers as well, so a duration written as 12 rather than 12.0 is still read.
  const auto number = [&](std::string_view key) -> std::optional<double> {
    const kf::Json* value = object->find(key);
    if (!value) return std::nullopt;
    if (const double* d = value->ifDouble()) return *d;
    if (const int64_t* i = value->ifInteger()) return static_cast<double>(*i);
    return std::nullopt;
  };
  // Stricter than `number`: a count stored as a floating-point value is refused rather than
  // rounded.
  const auto integer = [&](std::string_view key) -> std::optional<int64_t> {
    const kf::Json* value = object->find(key);
    if (!value) return std::nullopt;
    if (const int64_t* i = value->ifInteger()) return *i;
    return std::nullopt;
  };
  const auto ingest = number("ingestMs");
  const auto resolve = number("resolveMs");
  const auto total = number("totalMs");
  const auto themes = integer("themeCount");
  const auto diagnostics = integer("diagnosticCount");
  if (!ingest || !resolve || !total || !themes || !diagnostics) return std::nullopt;
  return AssembleStats{.ingestMs = *ingest,
                       .resolveMs = *resolve,
                       .totalMs = *total,
                       .themeCount = *themes,
                       .diagnosticCount = *diagnostics};
}

// Loads the resource themes alone, as no vault folder is set yet. The observer is connected last,
// after the first result is in place. Its reload is forced because a colour change leaves the
// files, and so the signature, as they were.
ThemeRegistry::ThemeRegistry(fs::path resourceThemesFolder, SystemColors& systemColors)
    : resourceThemesFolder_(std::move(resourceThemesFolder)), systemColors_(systemColors) {
  Assembly first = assemble(std::nullopt);
  devLastAssembleStats_ = first.stats;
  themesAsInUse_ = std::move(first.themesAsInUse);
  themes_.set(std::move(first.themes));
  loadDiagnostics_.set(std::move(first.diagnostics));
  lastSourceSignature_ = first.signature;
  systemColorsObserver_ = systemColors_.changed().connect([this] {
    kf::assertMain();
    reload(true);
  });
}

// The connected slot captures `this`, so it must not stay connected to the borrowed `SystemColors`
// after the registry is gone.
ThemeRegistry::~ThemeRegistry() { systemColorsObserver_.disconnect(); }

ThemeRegistry& ThemeRegistry::shared() {
  static ThemeRegistry registry(kf::resourcesFolder() / "Themes", SystemColors::shared());
  return registry;
}

// Sets only the order within a group. `assemble` takes light or dark from the theme itself, skips
// ids that have no loaded theme and places themes not named here after the built-in ones.
const std::vector<kf::Text>& ThemeRegistry::builtInThemeOrder() {
  static const std::vector<kf::Text> order{u"system-light",
                                           u"gruvbox-light",
                                           u"solarized-light",
                                           u"rose-pine-dawn",
                                           u"nord-light",
                                           u"catppuccin-latte",
                                           u"tomorrow",
                                           u"atelier-lakeside-light",
                                           u"atelier-sulphurpool-light",
                                           u"ayu-light",
                                           u"system-dark",
                                           u"tokyo-night",
                                           u"solarized-dark",
                                           u"dracula",
                                           u"catppuccin-mocha",
                                           u"rose-pine",
                                           u"kanagawa-wave",
                                           u"gruvbox-dark",
                                           u"carbonight",
                                           u"ayu-dark"};
  return order;
}

// The result can carry another id than the one asked for; a caller that must know whether the
// theme exists has to compare ids.
Theme ThemeRegistry::theme(kf::TextView id) const {
  const auto& list = themes_.get();
  for (const auto& theme : list) {
    if (theme.id == id) return theme;
  }
  for (const auto& theme : list) {
    if (theme.id == u"system-light") return theme;
  }
  return Theme::fallback();
}

// Keeps the order of `themes_`, so built-in themes come before the others.
std::vector<Theme> ThemeRegistry::lightThemes() const {
  std::vector<Theme> result;
  std::copy_if(themes_.get().begin(), themes_.get().end(), std::back_inserter(result),
               [](const Theme& theme) { return !theme.isDark; });
  return result;
}

std::vector<Theme> ThemeRegistry::darkThemes() const {
  std::vector<Theme> result;
  std::copy_if(themes_.get().begin(), themes_.get().end(), std::back_inserter(result),
               [](const Theme& theme) { return theme.isDark; });
  return result;
}

// Looks up by id alone: the stored entry is returned even if the `theme` passed in is an older
// copy with other colours.
Theme ThemeRegistry::asInUse(const Theme& theme) const {
  const auto found = themesAsInUse_.find(theme.id);
  return found != themesAsInUse_.end() ? found->second : theme;
}

// A missing folder is an ordinary case that yields no files and no diagnostic.
std::vector<fs::path> ThemeRegistry::loadUserThemeFiles(const fs::path& folder) {
  std::error_code error;
  if (!fs::exists(folder, error)) return {};
  return jsonFilesIn(folder);
}

// Changes no member, so a caller can discard the result, as `reload` does when nothing changed.
// The colours depend on the state of `systemColors_` at the time of the call as well as on the
// files.
ThemeRegistry::Assembly ThemeRegistry::assemble(const std::optional<fs::path>& userFolder) const {
  const uint64_t t0 = monotonicNanoseconds();
  const std::vector<fs::path> bundleFiles = jsonFilesIn(resourceThemesFolder_);
  const std::vector<fs::path> userFiles =
      userFolder ? loadUserThemeFiles(*userFolder) : std::vector<fs::path>{};

  const uint64_t t1 = monotonicNanoseconds();
  Ingest ingest;
  // The bundle must come first: the later label replaces the earlier, which is how a vault theme
  // overrides a built-in one with the same id.
  decodeThemes(bundleFiles, u"bundle", ingest);
  decodeThemes(userFiles, u"user", ingest);
  const uint64_t t2 = monotonicNanoseconds();

  const uint64_t t3 = monotonicNanoseconds();
  std::vector<Theme> resolved;
  std::map<kf::Text, Theme> themesAsInUse;
  // Sees the documents after overriding, so a bundled theme that refers to an id the vault has
  // replaced gets the vault's document.
  const auto lookup = [&ingest](kf::TextView id) -> std::optional<ThemeDocument> {
    const auto found = ingest.documents.find(kf::Text(id));
    if (found == ingest.documents.end()) return std::nullopt;
    return found->second;
  };
  // The map is walked in ascending id order, which is also the order that non-built-in themes keep
  // in the final list.
  for (const auto& [id, document] : ingest.documents) {
    const bool displayP3 = document.colorSpace == ThemeDocument::ColorSpace::displayP3;
    const auto systemColor = [this, displayP3](kf::TextView name) {
      return resolveSystemColor(name, displayP3, systemColors_);
    };
    auto theme = ThemeResolver::resolve(document, lookup, systemColor);
    if (!theme) {
      // Named after the id because the documents no longer record which file they came from.
      ingest.diagnostics.push_back({id + u".json", theme.error().textForm()});
      continue;
    }
    resolved.push_back(Theme::fromResolved(*theme));
    // Without named system colours the theme looks the same in either appearance, so it needs no
    // entry and `asInUse` returns it unchanged.
    if (theme->systemDependencies.empty()) continue;
    // The current appearance is the theme's own whenever it is in use, so only a preview
    // needs it resolved in its own; that cannot fail where the first resolution passed.
    const ColorAppearance own = theme->isDark ? ColorAppearance::dark : ColorAppearance::light;
    const auto ownColor = [own, displayP3](kf::TextView name) {
      return resolveSystemColor(name, displayP3, own);
    };
    if (auto inUse = ThemeResolver::resolve(document, lookup, ownColor)) {
      themesAsInUse.emplace(id, Theme::fromResolved(*inUse));
    }
  }
  const uint64_t t4 = monotonicNanoseconds();

  const auto& order = builtInThemeOrder();
  const std::unordered_set<kf::Text> builtInIds(order.begin(), order.end());
  std::map<kf::Text, const Theme*> byId;
  // `byId`, `builtIns` and `others` point into `resolved`, which must not grow or be reordered
  // from here until the themes are copied out.
  for (const auto& theme : resolved) byId.emplace(theme.id, &theme);
  std::vector<const Theme*> builtIns;
  for (const auto& id : order) {
    if (const auto found = byId.find(id); found != byId.end()) builtIns.push_back(found->second);
  }
  std::vector<const Theme*> others;
  for (const auto& theme : resolved) {
    if (!builtInIds.contains(theme.id)) others.push_back(&theme);
  }
  Assembly assembly;
  // Light before dark, and built-in before other within each. A light vault theme "ocean" follows
  // the light built-ins and precedes every dark theme. A vault theme with the id "dracula" counts
  // as built-in and keeps that position among the themes of its appearance.
  for (const bool dark : {false, true}) {
    for (const auto* group : {&builtIns, &others}) {
      for (const Theme* theme : *group) {
        if (theme->isDark == dark) assembly.themes.push_back(*theme);
      }
    }
  }

  // Paths in ascending order, each followed by its bytes.
  std::sort(ingest.sources.begin(), ingest.sources.end());
  kf::Hasher hasher;
  for (const auto& [path, bytes] : ingest.sources) {
    hasher.combineBytes(path);
    // The length separates path from content: path "a" with bytes "bc" feeds a, 2, bc, while path
    // "ab" with byte "c" feeds ab, 1, c.
    hasher.combineUInt(bytes.size());
    hasher.combineBytes(bytes);
  }
  // Covers the files only, not the system colours. The cast may make it negative, which does not
  // matter to `reload`, as it only tests for equality.
  assembly.signature = static_cast<int64_t>(hasher.finish());

  assembly.themesAsInUse = std::move(themesAsInUse);
  assembly.diagnostics = std::move(ingest.diagnostics);
  const uint64_t t5 = monotonicNanoseconds();
  // The counts are read from `assembly`, so this must follow the moves above. Listing the folders,
  // ordering and hashing count only in `totalMs`, which therefore exceeds the sum of the other
  // two.
  assembly.stats =
      AssembleStats{.ingestMs = millisecondsBetween(t1, t2),
                    .resolveMs = millisecondsBetween(t3, t4),
                    .totalMs = millisecondsBetween(t0, t5),
                    .themeCount = static_cast<int64_t>(assembly.themes.size()),
                    .diagnosticCount = static_cast<int64_t>(assembly.diagnostics.size())};
  return assembly;
}

// The full load runs every time; a matching signature saves only the publishing. The stats are
// updated even then, so they describe the latest load rather than the published one.
void ThemeRegistry::reload(bool force) {
  Assembly assembly = assemble(userThemesDirectory_.get());
  devLastAssembleStats_ = assembly.stats;
  if (!force && assembly.signature == lastSourceSignature_) return;
  // Replaced before `themes_`, so that code reacting to the new list already gets matching answers
  // from `asInUse`.
  themesAsInUse_ = std::move(assembly.themesAsInUse);
  themes_.set(std::move(assembly.themes));
  loadDiagnostics_.set(std::move(assembly.diagnostics));
  lastSourceSignature_ = assembly.signature;
  // Counts published reloads; neither the constructor's load nor a skipped reload adds to it.
  ++devRebuildCount_;
}

}  // namespace kestrow::themes
