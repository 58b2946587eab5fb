#pragma once

#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "core/highlighting/QueryBundleLocator.h"
#include "core/highlighting/TreeSitterQuery.h"
#include "platform/base/Text.h"

struct TSLanguage;

namespace kestrow::highlighting {

// A grammar ready for highlighting: the grammar, its display name and the queries compiled from
// its queries folder (each present only when its file is).
struct LanguageConfiguration {
  const TSLanguage* grammar = nullptr;
  std::string displayName;
  std::shared_ptr<const TreeSitterQuery> highlights;
  std::shared_ptr<const TreeSitterQuery> injections;
  std::shared_ptr<const TreeSitterQuery> locals;
};

// Where the registry reads query files from.
struct QueryLocations {
  QueryBundleLocator::SearchRoots bundleRoots;
  // The base of "VendoredQueries/<folder>" (the application's resources folder).
  std::filesystem::path resourceBase;
};

// The tree-sitter grammars the application carries, the hints that name them, and their
// configurations, each built at most once per process (a failed build too) and cached. Any
// thread may call it; one lock serialises every build, and a build in progress holds up only the
// callers that must build too.
class LanguageRegistry {
 public:
  // Reads the default locations (the resources folder, the executable's folder) at each build.
  LanguageRegistry() = default;
  explicit LanguageRegistry(QueryLocations locations) : locations_(std::move(locations)) {}
  LanguageRegistry(const LanguageRegistry&) = delete;
  LanguageRegistry& operator=(const LanguageRegistry&) = delete;

  [[nodiscard]] static LanguageRegistry& shared();

  // Lower-case hint to canonical identifier (51 hints).
  [[nodiscard]] static const std::unordered_map<kf::Text, kf::Text>& aliases();
  // The 24 canonical identifiers in ascending order.
  [[nodiscard]] static const std::vector<kf::Text>& registeredLanguageIDs();

  // Lower-cases (no trimming) and resolves the alias; none unless the grammar is registered.
  // Builds nothing.
  [[nodiscard]] static std::optional<kf::Text> canonicalize(kf::TextView hint);

  // Whether the hint's grammar has a configuration (building it on first use).
  [[nodiscard]] bool supports(kf::TextView hint);
  // The hint's configuration (building it on first use); null when there is none.
  [[nodiscard]] std::shared_ptr<const LanguageConfiguration> configuration(kf::TextView hint);
  // Whether asking for the hint's configuration builds nothing: it was built, or the hint names
  // no grammar of the registry. Never waits for a build.
  [[nodiscard]] bool isBuilt(kf::TextView hint);
  // The cached build for an identifier that is already canonical.
  [[nodiscard]] std::shared_ptr<const LanguageConfiguration> cachedConfiguration(
      const kf::Text& canonicalID);

 private:
  [[nodiscard]] QueryLocations currentLocations() const;

  std::optional<QueryLocations> locations_;
  // Held while a configuration is built.
  std::mutex buildLock_;
  // Held only to read or add to the cache.
  std::mutex cacheLock_;
  std::map<kf::Text, std::shared_ptr<const LanguageConfiguration>> cache_;
};

}  // namespace kestrow::highlighting
