#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/themes/CodeColorMap.h"
#include "platform/base/Expected.h"
#include "platform/base/Regex.h"
#include "platform/base/Text.h"

struct TSLanguage;
struct TSQuery;
struct TSQueryMatch;

namespace kestrow::highlighting {

// A compiled tree-sitter query with its text predicates prepared. The C runtime parses
// predicates but does not apply them; `matches` applies #eq?, #not-eq?, #match?, #not-match?
// and #any-of? (regular expressions through ICU) and ignores every other predicate. Immutable
// once built, so one query may run under several cursors at once.
class TreeSitterQuery {
 public:
  struct CompileError {
    uint32_t offset = 0;
    bool operator==(const CompileError&) const = default;
  };

  [[nodiscard]] static kf::Expected<std::shared_ptr<const TreeSitterQuery>, CompileError> compile(
      const TSLanguage* grammar, std::string_view source);

  ~TreeSitterQuery();
  TreeSitterQuery(const TreeSitterQuery&) = delete;
  TreeSitterQuery& operator=(const TreeSitterQuery&) = delete;

  [[nodiscard]] const TSQuery* query() const { return query_; }
  // The token of each capture id, from its dotted name.
  [[nodiscard]] std::optional<themes::CodeToken> tokenForCapture(uint32_t captureId) const {
    return captureTokens_[captureId];
  }
  // Whether the match's pattern's text predicates hold; `code` is the UTF-16 text that was
  // parsed.
  [[nodiscard]] bool matches(const TSQueryMatch& match, kf::TextView code) const;

 private:
  struct Argument {
    std::optional<uint32_t> captureId;  // else a string
    kf::Text text;
  };
  struct Predicate {
    enum class Kind { eq, notEq, match, notMatch, anyOf };
    Kind kind = Kind::eq;
    uint32_t captureId = 0;
    std::vector<Argument> arguments;
    // For match and notMatch; absent when the expression does not compile (the pattern then
    // never matches).
    std::optional<kf::Regex> regex;
  };

  explicit TreeSitterQuery(TSQuery* query);
  void preparePredicates();
  void prepareCaptureTokens();

  TSQuery* query_;
  std::vector<std::vector<Predicate>> predicatesByPattern_;
  std::vector<std::optional<themes::CodeToken>> captureTokens_;
};

}  // namespace kestrow::highlighting
