/*
 * Turns dotted capture names into theme tokens by looking up ever shorter prefixes in one fixed
 * table. The codeToken overloads differ only in how they obtain the components: by splitting a
 * string, by converting UTF-16 first, or from a range that is already split. All of them end in
 * lookupLongestPrefix, which gives nothing when no prefix is in the table or no component is left.
 */
#include "core/highlighting/CaptureMapper.h"

#include <utility>

namespace kestrow::highlighting::CaptureMapper {

using themes::CodeToken;

const std::unordered_map<std::string, CodeToken>& captureToToken() {
  // Built on the first call and then only read; the language makes this initialization happen once
  // even when threads race, so lookups need no lock.
  static const auto table = [] {
    const std::pair<CodeToken, std::vector<std::string>> groups[] = {
        {CodeToken::keyword, {"keyword", "conditional", "repeat", "exception"}},
        {CodeToken::string, {"string", "subst", "code", "meta-string"}},
        {CodeToken::number, {"number", "float"}},
        {CodeToken::comment, {"comment", "doctag", "quote"}},
        {CodeToken::type, {"type", "class", "title.class", "selector-class"}},
        {CodeToken::function, {"function", "method", "title.function"}},
        {CodeToken::constant, {"constant", "boolean", "symbol"}},
        {CodeToken::operator_, {"operator"}},
        {CodeToken::tag, {"tag", "name", "template-tag", "selector-tag"}},
        {CodeToken::attribute,
         {"attribute", "property", "selector-id", "selector-attr", "selector-pseudo"}},
        {CodeToken::punctuation, {"punctuation", "delimiter", "bullet"}},
        {CodeToken::title, {"title", "section"}},
        {CodeToken::built_in,
         {"function.builtin", "type.builtin", "variable.builtin", "constant.builtin", "built_in",
          "variable.language"}},
        {CodeToken::literal, {"literal"}},
        {CodeToken::regexp, {"string.regex", "string.regexp", "regex", "regexp"}},
        {CodeToken::meta, {"meta", "preproc", "link", "formula", "meta-keyword"}},
        {CodeToken::params, {"variable.parameter", "parameter", "params", "template-variable"}},
        {CodeToken::deletion, {"deletion"}},
        {CodeToken::addition, {"addition"}},
        {CodeToken::emphasis, {"emphasis"}},
        {CodeToken::strong, {"strong"}},
    };
    std::unordered_map<std::string, CodeToken> result;
    for (const auto& [token, names] : groups) {
      for (const auto& name : names) result.emplace(name, token);
    }
    return result;
  }();
  return table;
}

namespace {

// Joins ever shorter prefixes of `components` and returns the first the table knows.
template <class Components>
std::optional<CodeToken> lookupLongestPrefix(const Components& components) {
  const auto& table = captureToToken();
  std::string joined;
  // Starting from the full name lets specific entries win over general ones: "string.regex.x"
  // misses, then "string.regex" gives regexp before "string" is tried. "function.foo.bar" falls
  // back to "function".
  for (size_t count = components.size(); count > 0; --count) {
    joined.clear();
    for (size_t i = 0; i < count; ++i) {
      if (i > 0) joined += '.';
      joined += components[i];
    }
    if (auto found = table.find(joined); found != table.end()) return found->second;
  }
  return std::nullopt;
}

}  // namespace

std::optional<CodeToken> codeToken(std::string_view name, CaptureSource source) {
  if (source == CaptureSource::highlightJS) {
    // The prefix goes first so that "hljs-built-in" also reaches the spelling fix below, which
    // turns it into the table's "built_in". Tree-sitter names skip both steps.
    if (name.starts_with("hljs-")) name.remove_prefix(5);
    if (name == "built-in") name = "built_in";
  }
  std::vector<std::string_view> components;
  size_t start = 0;
  // The bound includes the size so that the last component is handled like the others; setting dot
  // to the size then ends the loop. Empty pieces are dropped, so "a..b" gives "a" and "b".
  while (start <= name.size()) {
    size_t dot = name.find('.', start);
    if (dot == std::string_view::npos) dot = name.size();
    if (dot > start) components.push_back(name.substr(start, dot - start));
    start = dot + 1;
  }
  return lookupLongestPrefix(components);
}

std::optional<CodeToken> codeToken(kf::TextView name, CaptureSource source) {
  // The view points into a temporary string that lives until this full expression ends; the result
  // is a token value and keeps no reference to it.
  return codeToken(std::string_view(kf::toUtf8(name)), source);
}

std::optional<CodeToken> codeToken(const HighlightRange& range) {
  // These views borrow from the range's own strings, which outlive the lookup.
  std::vector<std::string_view> components;
  for (const auto& component : range.nameComponents) {
    if (!component.empty()) components.push_back(component);
  }
  return lookupLongestPrefix(components);
}

}  // namespace kestrow::highlighting::CaptureMapper
