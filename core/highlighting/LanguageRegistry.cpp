/*
 * Resolves a hint through the alias table to an identifier, and the identifier through the factory
 * table to a grammar and its queries, which are compiled on first request. Both tables are built
 * once and then only read, so looking up names needs no lock; the locks guard the configurations.
 * Queries come from a bundle named after the grammar or from a vendored folder, depending on the
 * factory entry. A caller gets null both for an unknown name and for a failed build.
 */
#include "core/highlighting/LanguageRegistry.h"

#include <algorithm>
#include <fstream>
#include <iterator>
#include <optional>
#include <sstream>
#include <utility>

#include <tree_sitter/api.h>

#include "platform/base/Log.h"
#include "platform/base/Paths.h"

extern "C" {
// The generated parsers export C symbols; without C linkage these names would be mangled and fail
// to link.
const TSLanguage* tree_sitter_swift(void);
const TSLanguage* tree_sitter_python(void);
const TSLanguage* tree_sitter_javascript(void);
const TSLanguage* tree_sitter_typescript(void);
const TSLanguage* tree_sitter_json(void);
const TSLanguage* tree_sitter_html(void);
const TSLanguage* tree_sitter_css(void);
const TSLanguage* tree_sitter_bash(void);
const TSLanguage* tree_sitter_c(void);
const TSLanguage* tree_sitter_cpp(void);
const TSLanguage* tree_sitter_rust(void);
const TSLanguage* tree_sitter_go(void);
const TSLanguage* tree_sitter_ruby(void);
const TSLanguage* tree_sitter_java(void);
const TSLanguage* tree_sitter_toml(void);
const TSLanguage* tree_sitter_sql(void);
const TSLanguage* tree_sitter_php(void);
const TSLanguage* tree_sitter_yaml(void);
const TSLanguage* tree_sitter_lua(void);
const TSLanguage* tree_sitter_c_sharp(void);
const TSLanguage* tree_sitter_kotlin(void);
const TSLanguage* tree_sitter_haskell(void);
const TSLanguage* tree_sitter_elixir(void);
const TSLanguage* tree_sitter_scala(void);
}

namespace kestrow::highlighting {

namespace fs = std::filesystem;

namespace {

const kf::Logger& log() {
  static const kf::Logger logger("CodeHighlight");
  return logger;
}

// How a grammar's configuration is built. Dockerfile has no grammar here: no package of it can
// be pinned with the others, so its hints are left to highlight.js, which knows the language.
struct Factory {
  const TSLanguage* (*language)(void) = nullptr;
  std::string displayName;
  // Empty: a query bundle named after the display name; else a folder of VendoredQueries.
  std::string vendoredFolder;
};

const std::map<kf::Text, Factory>& factories() {
  // The keys have to equal the identifiers in aliases(), or canonicalize rejects the hint. The
  // display name is also part of the bundle name, so its spelling matters: "Sql" leads to
  // "TreeSitterSql_TreeSitterSql".
  static const std::map<kf::Text, Factory> table = {
      {u"swift", {tree_sitter_swift, "Swift", ""}},
      {u"python", {tree_sitter_python, "Python", ""}},
      {u"javascript", {tree_sitter_javascript, "JavaScript", ""}},
      {u"typescript", {tree_sitter_typescript, "TypeScript", "typescript"}},
      {u"json", {tree_sitter_json, "JSON", ""}},
      {u"html", {tree_sitter_html, "HTML", ""}},
      {u"css", {tree_sitter_css, "CSS", ""}},
      {u"bash", {tree_sitter_bash, "Bash", ""}},
      {u"c", {tree_sitter_c, "C", ""}},
      {u"cpp", {tree_sitter_cpp, "CPP", "cpp"}},
      {u"rust", {tree_sitter_rust, "Rust", ""}},
      {u"go", {tree_sitter_go, "Go", ""}},
      {u"ruby", {tree_sitter_ruby, "Ruby", ""}},
      {u"java", {tree_sitter_java, "Java", ""}},
      {u"toml", {tree_sitter_toml, "TOML", ""}},
      {u"sql", {tree_sitter_sql, "Sql", ""}},
      {u"php", {tree_sitter_php, "PHP", ""}},
      {u"yaml", {tree_sitter_yaml, "YAML", "yaml"}},
      {u"lua", {tree_sitter_lua, "Lua", "lua"}},
      {u"csharp", {tree_sitter_c_sharp, "CSharp", ""}},
      {u"kotlin", {tree_sitter_kotlin, "Kotlin", ""}},
      {u"haskell", {tree_sitter_haskell, "Haskell", ""}},
      {u"elixir", {tree_sitter_elixir, "Elixir", ""}},
      {u"scala", {tree_sitter_scala, "Scala", ""}},
  };
  return table;
}

std::optional<std::string> readFile(const fs::path& file) {
  std::ifstream stream(file, std::ios::binary);
  if (!stream) return std::nullopt;
  std::ostringstream contents;
  // For an empty file this sets the fail state of contents, not of stream, so the result is an
  // empty string rather than none.
  contents << stream.rdbuf();
  if (stream.bad()) return std::nullopt;
  return std::move(contents).str();
}

// Reads and compiles the query files of `folder`. Any file that exists but cannot be read or
// compiled fails the whole build.
std::shared_ptr<const LanguageConfiguration> buildConfiguration(const TSLanguage* grammar,
                                                                const std::string& displayName,
                                                                const fs::path& folder) {
  auto configuration = std::make_shared<LanguageConfiguration>();
  configuration->grammar = grammar;
  configuration->displayName = displayName;
  // Each file name is paired with the address of the member it fills, so one loop handles all
  // three; a member stays null if its file is absent.
  const std::pair<const char*, std::shared_ptr<const TreeSitterQuery>*> files[] = {
      {"highlights.scm", &configuration->highlights},
      {"injections.scm", &configuration->injections},
      {"locals.scm", &configuration->locals},
  };
  for (const auto& [name, slot] : files) {
    std::error_code error;
    // This overload does not throw, and a failed lookup counts as an absent file. With no query
    // file at all the configuration still carries the grammar, which is all the detector needs to
    // parse.
    if (!fs::exists(folder / name, error)) continue;
    const auto source = readFile(folder / name);
    if (!source) return nullptr;
    auto query = TreeSitterQuery::compile(grammar, *source);
    // Null here also takes the grammar away from the detector, since errorRatio gives up without a
    // configuration.
    if (!query) return nullptr;
    *slot = std::move(*query);
  }
  return configuration;
}

std::shared_ptr<const LanguageConfiguration> loadFromBundle(const Factory& factory,
                                                            const QueryLocations& locations) {
  const std::string& name = factory.displayName;
  const auto bundle =
      QueryBundleLocator::locate("TreeSitter" + name + "_TreeSitter" + name, locations.bundleRoots);
  const auto folder = bundle ? QueryBundleLocator::queriesFolder(*bundle) : std::nullopt;
  if (!folder) {
    log().error("LanguageRegistry: no queries bundle located for {}", kf::pub(name));
    return nullptr;
  }
  auto configuration = buildConfiguration(factory.language(), name, *folder);
  // A missing highlights query is logged but is no failure: the caller still gets the grammar and
  // the other queries found.
  if (configuration && !configuration->highlights) {
    log().error("LanguageRegistry: {} loaded with NO highlights query from {} (readable={})",
                kf::pub(name), kf::pub(folder->string()),
                QueryBundleLocator::isReadableFile(*folder / "highlights.scm"));
  }
  return configuration;
}

std::shared_ptr<const LanguageConfiguration> loadFromResources(const Factory& factory,
                                                               const QueryLocations& locations) {
  std::error_code error;
  for (const auto& candidate :
       {locations.resourceBase / "VendoredQueries" / factory.vendoredFolder,
        locations.resourceBase / "Contents/Resources/VendoredQueries" / factory.vendoredFolder}) {
    // The first folder that exists decides, even when its build returns null. The second candidate
    // follows the layout of a macOS application bundle. Finding neither gives null without a log
    // entry.
    if (fs::is_directory(candidate, error)) {
      return buildConfiguration(factory.language(), factory.displayName, candidate);
    }
  }
  return nullptr;
}

// "C++" becomes "c++"; everything outside A to Z is kept, white space included, so " py" matches
// no alias.
kf::Text lowerCasedASCII(kf::TextView hint) {
  kf::Text result(hint);
  for (auto& c : result) {
    if (c >= u'A' && c <= u'Z') c = static_cast<char16_t>(c - u'A' + u'a');
  }
  return result;
}

}  // namespace

LanguageRegistry& LanguageRegistry::shared() {
  static LanguageRegistry instance;
  return instance;
}

const std::unordered_map<kf::Text, kf::Text>& LanguageRegistry::aliases() {
  static const auto table = [] {
    // Grouped by identifier here and inverted below: the python group becomes three entries that
    // all lead to "python". Each identifier is listed among its own hints, so canonicalize leaves
    // a canonical name unchanged, which errorRatio relies on when it passes candidate names.
    const std::pair<kf::Text, std::vector<kf::Text>> groups[] = {
        {u"swift", {u"swift"}},
        {u"python", {u"python", u"py", u"python3"}},
        {u"javascript", {u"javascript", u"js", u"node", u"jsx"}},
        {u"typescript", {u"typescript", u"ts", u"tsx"}},
        {u"json", {u"json"}},
        {u"html", {u"html", u"htm"}},
        {u"css", {u"css"}},
        {u"bash", {u"bash", u"sh", u"shell", u"zsh"}},
        {u"c", {u"c"}},
        {u"cpp", {u"cpp", u"c++", u"cxx", u"hpp", u"h++"}},
        {u"rust", {u"rust", u"rs"}},
        {u"go", {u"go", u"golang"}},
        {u"ruby", {u"ruby", u"rb"}},
        {u"java", {u"java"}},
        {u"yaml", {u"yaml", u"yml"}},
        {u"toml", {u"toml"}},
        {u"sql", {u"sql"}},
        {u"lua", {u"lua"}},
        {u"php", {u"php"}},
        {u"csharp", {u"csharp", u"cs", u"c#"}},
        {u"kotlin", {u"kotlin", u"kt", u"kts"}},
        {u"haskell", {u"haskell", u"hs"}},
        {u"elixir", {u"elixir", u"ex", u"exs"}},
        {u"scala", {u"scala", u"sc"}},
    };
    std::unordered_map<kf::Text, kf::Text> result;
    for (const auto& [identifier, hints] : groups) {
      // A hint repeated in a later group would be ignored, since emplace keeps the first entry.
      for (const auto& hint : hints) result.emplace(hint, identifier);
    }
    return result;
  }();
  return table;
}

const std::vector<kf::Text>& LanguageRegistry::registeredLanguageIDs() {
  static const auto ids = [] {
    std::vector<kf::Text> result;
    for (const auto& entry : factories()) result.push_back(entry.first);
    return result;  // a std::map iterates in ascending order
  }();
  return ids;
}

std::optional<kf::Text> LanguageRegistry::canonicalize(kf::TextView hint) {
  // The hints are ASCII, so ASCII lower-casing finds every one a locale-aware lower-casing
  // would.
  const auto& table = aliases();
  const auto found = table.find(lowerCasedASCII(hint));
  // The second check stops an alias whose identifier has no factory, so that configuration() does
  // not go on to cache a null for it.
  if (found == table.end() || !factories().contains(found->second)) return std::nullopt;
  return found->second;
}

// False covers both an unknown hint and a grammar whose build failed. The first call can take as
// long as reading and compiling the queries.
bool LanguageRegistry::supports(kf::TextView hint) { return configuration(hint) != nullptr; }

std::shared_ptr<const LanguageConfiguration> LanguageRegistry::configuration(kf::TextView hint) {
  const auto identifier = canonicalize(hint);
  if (!identifier) return nullptr;
  return cachedConfiguration(*identifier);
}

std::shared_ptr<const LanguageConfiguration> LanguageRegistry::cachedConfiguration(
    const kf::Text& canonicalID) {
  // The outer optional tells two cases apart: none means not built yet, a contained null means the
  // build failed. Merging them would repeat a failed build on each request. The lock is released
  // on return, so it is not held while waiting for buildLock_.
  const auto cached = [&]() -> std::optional<std::shared_ptr<const LanguageConfiguration>> {
    std::lock_guard guard(cacheLock_);
    if (auto found = cache_.find(canonicalID); found != cache_.end()) return found->second;
    return std::nullopt;
  };
  if (auto found = cached()) return *found;
  // Held to the end of the method, across file reading and query compilation; cacheLock_ is free
  // during that work, so finished configurations can still be fetched.
  std::lock_guard build(buildLock_);
  // Another caller may have built it while this one waited.
  if (auto found = cached()) return *found;
  std::shared_ptr<const LanguageConfiguration> configuration;
  if (auto factory = factories().find(canonicalID); factory != factories().end()) {
    const auto locations = currentLocations();
    configuration = factory->second.vendoredFolder.empty()
                        ? loadFromBundle(factory->second, locations)
                        : loadFromResources(factory->second, locations);
  }
  // Taken while buildLock_ is held; no method takes the two the other way round, which could
  // deadlock. A null from a failed build or an identifier without a factory is stored as well.
  std::lock_guard guard(cacheLock_);
  cache_.emplace(canonicalID, configuration);
  return configuration;
}

bool LanguageRegistry::isBuilt(kf::TextView hint) {
  const auto identifier = canonicalize(hint);
  if (!identifier) return true;
  // Only this lock is taken, as buildLock_ would make the caller wait for a running build. A
  // failed build has an entry too and counts as built.
  std::lock_guard guard(cacheLock_);
  return cache_.contains(*identifier);
}

QueryLocations LanguageRegistry::currentLocations() const {
  // Set only on construction, so it can be read without a lock.
  if (locations_) return *locations_;
  return QueryLocations{.bundleRoots = QueryBundleLocator::defaultRoots(),
                        .resourceBase = kf::resourcesFolder()};
}

}  // namespace kestrow::highlighting
