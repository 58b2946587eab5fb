#include "app/vault/ConflictDetector.h"

#include <algorithm>
#include <charconv>
#include <map>
#include <set>

#include "platform/base/Regex.h"
#include "platform/base/Text.h"
#include "platform/base/TextCompare.h"

namespace kestrow::vault {
namespace {

using Provider = ConflictDetector::Provider;
using Match = ConflictPattern::Match;

std::optional<std::string_view> stemBefore(std::string_view name, std::string_view suffix) {
  if (!name.ends_with(suffix)) return std::nullopt;
  return name.substr(0, name.size() - suffix.size());
}

kf::Regex compiled(std::u16string_view pattern) {
  auto regex = kf::Regex::compile(pattern);
  // The patterns are fixed; one that does not compile is a fault of this file.
  if (!regex) std::abort();
  return std::move(*regex);
}

// The groups of a whole-stem match, as UTF-8.
std::optional<std::vector<std::string>> wholeMatch(const kf::Regex& regex, std::string_view stem) {
  const kf::Text text = kf::toUtf16(stem);
  const auto match = regex.firstMatch(text);
  if (!match || match->range != kf::Range{0, static_cast<int64_t>(text.size())}) {
    return std::nullopt;
  }
  std::vector<std::string> groups;
  for (const auto& range : match->groups) {
    groups.push_back(range.isFound()
                         ? kf::toUtf8(kf::TextView(text).substr(static_cast<size_t>(range.location),
                                                                static_cast<size_t>(range.length)))
                         : std::string());
  }
  return groups;
}

class BasePattern : public ConflictPattern {
 public:
  BasePattern(std::string extension, Provider provider, bool requiresBase)
      : suffix_("." + std::move(extension)), provider_(provider), requiresBase_(requiresBase) {}
  [[nodiscard]] Provider provider() const override { return provider_; }
  [[nodiscard]] bool requiresBasePresent() const override { return requiresBase_; }

 protected:
  std::string suffix_;

 private:
  Provider provider_;
  bool requiresBase_;
};

class ICloudConflictPattern : public BasePattern {
 public:
  explicit ICloudConflictPattern(std::string extension)
      : BasePattern(std::move(extension), Provider::iCloudDrive, false) {}
  [[nodiscard]] std::optional<Match> match(std::string_view name) const override {
    const auto stem = stemBefore(name, suffix_);
    if (!stem) return std::nullopt;
    for (const auto* regex : {&typewriter_, &typographic_}) {
      if (auto groups = wholeMatch(*regex, *stem)) {
        return Match{.baseName = (*groups)[1],
                     .metadata = (*groups)[2] + " \xC2\xB7 " + (*groups)[3]};
      }
    }
    return std::nullopt;
  }

 private:
  kf::Regex typewriter_ = compiled(u"^(.+) \\((.+)'s conflicted copy (.+)\\)$");
  kf::Regex typographic_ = compiled(u"^(.+) \\((.+)\u2019s conflicted copy (.+)\\)$");
};

// Recognises no name here: every name passes on to the next pattern.
class DropboxConflictPattern : public BasePattern {
 public:
  explicit DropboxConflictPattern(std::string extension)
      : BasePattern(std::move(extension), Provider::dropbox, false) {}
  [[nodiscard]] std::optional<Match> match(std::string_view) const override { return std::nullopt; }
};

class SyncthingConflictPattern : public BasePattern {
 public:
  explicit SyncthingConflictPattern(std::string extension)
      : BasePattern(std::move(extension), Provider::syncthing, false) {}
  [[nodiscard]] std::optional<Match> match(std::string_view name) const override {
    const auto stem = stemBefore(name, suffix_);
    if (!stem) return std::nullopt;
    const auto groups = wholeMatch(regex_, *stem);
    if (!groups) return std::nullopt;
    return Match{.baseName = (*groups)[1],
                 .metadata = (*groups)[2] + " " + (*groups)[3] + " (" + (*groups)[4] + ")"};
  }

 private:
  kf::Regex regex_ = compiled(u"^(.+)\\.sync-conflict-(\\d{8})-(\\d{6})-([A-Z0-9]+)$");
};

class ResilioConflictPattern : public BasePattern {
 public:
  explicit ResilioConflictPattern(std::string extension)
      : BasePattern(".!sync." + std::move(extension), Provider::resilio, false) {
    suffix_ = suffix_.substr(1);  // ".!sync.<ext>": BasePattern added a dot of its own
  }
  [[nodiscard]] std::optional<Match> match(std::string_view name) const override {
    const auto stem = stemBefore(name, suffix_);
    if (!stem || stem->empty()) return std::nullopt;
    return Match{.baseName = std::string(*stem)};
  }
};

class MacOSResolverConflictPattern : public BasePattern {
 public:
  explicit MacOSResolverConflictPattern(std::string extension)
      : BasePattern(std::move(extension), Provider::macOSResolver, true) {}
  [[nodiscard]] std::optional<Match> match(std::string_view name) const override {
    const auto stem = stemBefore(name, suffix_);
    if (!stem) return std::nullopt;
    const auto groups = wholeMatch(regex_, *stem);
    if (!groups) return std::nullopt;
    // "\d" admits every decimal digit; only ASCII ones make a number here.
    const std::string& digits = (*groups)[2];
    int64_t number = 0;
    const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), number);
    if (error != std::errc() || end != digits.data() + digits.size() || number < 2) {
      return std::nullopt;
    }
    return Match{.baseName = (*groups)[1], .metadata = "copy " + std::to_string(number)};
  }

 private:
  kf::Regex regex_ = compiled(u"^(.+) (\\d+)$");
};

bool nameLess(const std::string& a, const std::string& b) {
  return kf::textLess(kf::toUtf16(a), kf::toUtf16(b));
}

}  // namespace

std::string_view providerName(Provider provider) {
  switch (provider) {
    case Provider::macOSResolver:
      return "macOSResolver";
    case Provider::iCloudDrive:
      return "iCloudDrive";
    case Provider::dropbox:
      return "dropbox";
    case Provider::syncthing:
      return "syncthing";
    case Provider::resilio:
      return "resilio";
  }
  return {};
}

std::optional<Provider> providerNamed(std::string_view name) {
  for (const auto provider : {Provider::macOSResolver, Provider::iCloudDrive, Provider::dropbox,
                              Provider::syncthing, Provider::resilio}) {
    if (providerName(provider) == name) return provider;
  }
  return std::nullopt;
}

ConflictDetector::ConflictDetector(std::string fileExtension)
    : fileExtension_(std::move(fileExtension)),
      patterns_{std::make_shared<ICloudConflictPattern>(fileExtension_),
                std::make_shared<DropboxConflictPattern>(fileExtension_),
                std::make_shared<SyncthingConflictPattern>(fileExtension_),
                std::make_shared<ResilioConflictPattern>(fileExtension_),
                std::make_shared<MacOSResolverConflictPattern>(fileExtension_)} {}

ConflictDetector::~ConflictDetector() = default;
ConflictDetector::ConflictDetector(const ConflictDetector&) = default;
ConflictDetector& ConflictDetector::operator=(const ConflictDetector&) = default;

std::vector<ConflictDetector::ConflictGroup> ConflictDetector::detect(
    const std::vector<std::string>& names) const {
  std::vector<std::string> remaining;
  for (const auto& name : names) {
    // Download placeholders of a cloud drive stand for files not yet here.
    if (!name.ends_with(".icloud")) remaining.push_back(name);
  }
  if (remaining.empty()) return {};
  const std::set<std::string> present(remaining.begin(), remaining.end());
  const std::string dotExtension = "." + fileExtension_;

  std::map<std::string, std::vector<DetectedConflict>> byBase;
  for (const auto& name : remaining) {
    for (const auto& pattern : patterns_) {
      auto match = pattern->match(name);
      if (!match) continue;
      if (pattern->requiresBasePresent() && !present.contains(match->baseName + dotExtension)) {
        continue;
      }
      byBase[match->baseName].push_back(
          {.filename = name, .provider = pattern->provider(), .metadata = match->metadata});
      break;
    }
  }
  std::vector<ConflictGroup> groups;
  for (auto& [base, conflicts] : byBase) {
    std::sort(conflicts.begin(), conflicts.end(),
              [](const auto& a, const auto& b) { return nameLess(a.filename, b.filename); });
    groups.push_back({.baseName = base, .conflicts = std::move(conflicts)});
  }
  std::sort(groups.begin(), groups.end(),
            [](const auto& a, const auto& b) { return nameLess(a.baseName, b.baseName); });
  return groups;
}

}  // namespace kestrow::vault
