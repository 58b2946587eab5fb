#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kestrow::vault {

class ConflictPattern;

// Recognises the conflict copies that sync services leave beside a note ("Plan (Ann's
// conflicted copy 2024-03-01).kestrow", "Plan.sync-conflict-….kestrow", "Plan 2.kestrow"…) by
// their names alone, and groups them by the note they belong to. Immutable; any thread.
class ConflictDetector {
 public:
  enum class Provider { macOSResolver, iCloudDrive, dropbox, syncthing, resilio };

  struct DetectedConflict {
    // The name as given.
    std::string filename;
    Provider provider = Provider::macOSResolver;
    // What the name says of the copy (who and when, which copy).
    std::optional<std::string> metadata;
    bool operator==(const DetectedConflict&) const = default;
  };

  struct ConflictGroup {
    // The note's name without extension.
    std::string baseName;
    // Sorted by filename.
    std::vector<DetectedConflict> conflicts;
    bool operator==(const ConflictGroup&) const = default;
  };

  // `fileExtension` without its dot ("kestrow").
  explicit ConflictDetector(std::string fileExtension);
  ~ConflictDetector();
  ConflictDetector(const ConflictDetector&);
  ConflictDetector& operator=(const ConflictDetector&);

  // `names` are file names with extension, each once, in any order. Groups sorted by baseName;
  // names and bases are ordered by the scalar values of their NFC forms.
  [[nodiscard]] std::vector<ConflictGroup> detect(const std::vector<std::string>& names) const;

  [[nodiscard]] const std::string& fileExtension() const { return fileExtension_; }
  [[nodiscard]] const std::vector<std::shared_ptr<const ConflictPattern>>& patterns() const {
    return patterns_;
  }

 private:
  std::string fileExtension_;
  std::vector<std::shared_ptr<const ConflictPattern>> patterns_;
};

[[nodiscard]] std::string_view providerName(ConflictDetector::Provider provider);
[[nodiscard]] std::optional<ConflictDetector::Provider> providerNamed(std::string_view name);

// One way a sync service names its conflict copies.
class ConflictPattern {
 public:
  struct Match {
    std::string baseName;
    std::optional<std::string> metadata;
    bool operator==(const Match&) const = default;
  };

  virtual ~ConflictPattern() = default;
  [[nodiscard]] virtual ConflictDetector::Provider provider() const = 0;
  // A match counts only when the base note's own file is among the names.
  [[nodiscard]] virtual bool requiresBasePresent() const = 0;
  [[nodiscard]] virtual std::optional<Match> match(std::string_view name) const = 0;
};

}  // namespace kestrow::vault
