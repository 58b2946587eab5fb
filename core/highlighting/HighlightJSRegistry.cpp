/*
 * Answers which highlight.js language a hint stands for, from one table of identifiers and their
 * hints. languageAliases() inverts that table into a map, which canonicalize() searches, and
 * canonicalIDs() takes its identifiers. Each table is a function-local static, built on first call
 * under the language's thread-safe initialization and constant afterwards.
 */
#include "core/highlighting/HighlightJSRegistry.h"

#include <utility>
#include <vector>

namespace kestrow::highlighting::HighlightJSRegistry {

namespace {

// Each row lists its identifier among its own hints; without that, canonicalize(u"perl") would
// find nothing.
const std::vector<std::pair<kf::Text, std::vector<kf::Text>>>& groups() {
  static const std::vector<std::pair<kf::Text, std::vector<kf::Text>>> table = {
      {u"perl", {u"perl", u"pl", u"pm"}},
      {u"objectivec", {u"objectivec", u"objc", u"objective-c", u"obj-c"}},
      {u"vbnet", {u"vbnet", u"vb", u"vb.net"}},
      {u"diff", {u"diff", u"patch"}},
      {u"ini", {u"ini"}},
      {u"graphql", {u"graphql", u"gql"}},
      {u"armasm", {u"armasm", u"arm"}},
      {u"http", {u"http"}},
      {u"less", {u"less"}},
      {u"scss", {u"scss", u"sass"}},
      {u"wasm", {u"wasm"}},
      {u"markdown", {u"markdown", u"md", u"mkd", u"mkdown"}},
      {u"kotlin", {u"kotlin", u"kt", u"kts"}},
      {u"csharp", {u"csharp", u"cs", u"c#"}},
      {u"shell", {u"shell"}},
      {u"powershell", {u"powershell", u"ps", u"ps1", u"pwsh"}},
      {u"matlab", {u"matlab", u"octave"}},
      {u"awk", {u"awk", u"gawk"}},
      {u"tcl", {u"tcl", u"tk"}},
      {u"crystal", {u"crystal", u"cr"}},
      {u"mathematica", {u"mathematica", u"mma", u"wolfram", u"wl"}},
      {u"dockerfile", {u"dockerfile", u"docker"}},
      {u"asciidoc", {u"asciidoc", u"adoc"}},
      {u"nginx", {u"nginx", u"nginxconf"}},
  };
  return table;
}

}  // namespace

const std::unordered_map<kf::Text, kf::Text>& languageAliases() {
  static const auto table = [] {
    std::unordered_map<kf::Text, kf::Text> result;
    for (const auto& [identifier, hints] : groups()) {
      // A hint listed in two rows would keep the first row's identifier, as emplace leaves an
      // existing key alone.
      for (const auto& hint : hints) result.emplace(hint, identifier);
    }
    return result;
  }();
  return table;
}

const std::set<kf::Text>& canonicalIDs() {
  static const auto ids = [] {
    std::set<kf::Text> result;
    for (const auto& group : groups()) result.insert(group.first);
    return result;
  }();
  return ids;
}

// Kept by hand beside groups(): an entry must be spelled like the identifier there ("dockerfile"),
// not like an alias ("docker").
const std::set<kf::Text>& perLanguagePacks() {
  static const std::set<kf::Text> ids = {u"powershell", u"matlab",   u"awk",
                                         u"tcl",        u"crystal",  u"mathematica",
                                         u"dockerfile", u"asciidoc", u"nginx"};
  return ids;
}

std::optional<kf::Text> canonicalize(kf::TextView hint) {
  const auto& table = languageAliases();
  // "gql" gives "graphql", while "GQL" gives none. The view is copied because the map's keys are
  // kf::Text.
  if (auto found = table.find(kf::Text(hint)); found != table.end()) return found->second;
  return std::nullopt;
}

}  // namespace kestrow::highlighting::HighlightJSRegistry
