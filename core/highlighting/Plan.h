#pragma once

#include <utility>

#include "platform/base/Text.h"

namespace kestrow::highlighting {

// Which highlighter a code block goes to. `tree` carries a canonical tree-sitter language
// identifier (see LanguageRegistry), `hljs` a highlight.js language identifier (see
// HighlightJSRegistry); `plain` carries nothing.
class Plan {
 public:
  enum class Kind { tree, hljs, plain };

  [[nodiscard]] static Plan tree(kf::Text language) {
    return Plan(Kind::tree, std::move(language));
  }
  [[nodiscard]] static Plan hljs(kf::Text language) {
    return Plan(Kind::hljs, std::move(language));
  }
  [[nodiscard]] static Plan plain() { return Plan(Kind::plain, {}); }

  [[nodiscard]] Kind kind() const { return kind_; }
  // The payload of `tree` and `hljs`; empty for `plain`.
  [[nodiscard]] const kf::Text& language() const { return language_; }

  bool operator==(const Plan&) const = default;

 private:
  Plan(Kind kind, kf::Text language) : kind_(kind), language_(std::move(language)) {}

  Kind kind_;
  kf::Text language_;
};

}  // namespace kestrow::highlighting
