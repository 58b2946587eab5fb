/*
 * Holds the fixed table of code language names with their aliases and passes it, with the query
 * and the limit, to the vocabulary ranking shared with other sources.
 */
#include "core/autocomplete/CodeLanguageSource.h"

namespace kestrow::autocomplete {

const std::vector<CodeLanguageSource::Language>& CodeLanguageSource::languages() {
  // Built on the first call; the language makes that initialization happen once even when threads
  // race for it, and the returned reference stays valid afterwards. A new entry belongs at its
  // alphabetical place, and the count given in the header has to follow.
  static const std::vector<Language> table = {
      {u"bash", {u"sh", u"shell", u"zsh"}},
      {u"c", {}},
      {u"clojure", {u"clj"}},
      {u"cmake", {}},
      {u"cpp", {u"c++", u"cxx"}},
      {u"crystal", {}},
      {u"csharp", {u"c#", u"cs"}},
      {u"css", {}},
      {u"dart", {}},
      {u"diff", {u"patch"}},
      {u"dockerfile", {}},
      {u"elixir", {u"ex"}},
      {u"elm", {}},
      {u"erlang", {u"erl"}},
      {u"fortran", {}},
      {u"fsharp", {u"f#", u"fs"}},
      {u"go", {u"golang"}},
      {u"gradle", {}},
      {u"graphql", {}},
      {u"groovy", {}},
      {u"haskell", {u"hs"}},
      {u"html", {}},
      {u"ini", {}},
      {u"java", {}},
      {u"javascript", {u"js"}},
      {u"json", {}},
      {u"julia", {u"jl"}},
      {u"kotlin", {u"kt"}},
      {u"latex", {u"tex"}},
      {u"less", {}},
      {u"lisp", {}},
      {u"lua", {}},
      {u"makefile", {u"make"}},
      {u"markdown", {u"md"}},
      {u"matlab", {}},
      {u"nim", {}},
      {u"objectivec", {u"objc"}},
      {u"ocaml", {u"ml"}},
      {u"perl", {u"pl"}},
      {u"php", {}},
      {u"plaintext", {u"text", u"txt"}},
      {u"powershell", {u"ps1"}},
      {u"python", {u"py"}},
      {u"r", {}},
      {u"ruby", {u"rb"}},
      {u"rust", {u"rs"}},
      {u"scala", {}},
      {u"scheme", {}},
      {u"scss", {u"sass"}},
      {u"sql", {}},
      {u"swift", {}},
      {u"toml", {}},
      {u"typescript", {u"ts"}},
      {u"vim", {}},
      {u"xml", {}},
      {u"yaml", {u"yml"}},
      {u"zig", {}},
  };
  return table;
}

std::vector<Suggestion> CodeLanguageSource::suggestions(kf::TextView query, int64_t limit) const {
  // The kind is passed along so that the results can be told apart from other vocabularies ranked
  // by the same function.
  return rankedVocabulary(languages(), query, limit,
                          SuggestionKind{SuggestionKind::CodeLanguage{}});
}

}  // namespace kestrow::autocomplete
