#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/base/Rgba.h"
#include "platform/base/Text.h"

namespace kestrow::formatting {

// Font weights on the CSS/Pango scale.
inline constexpr double fontWeightRegular = 400;
inline constexpr double fontWeightSemibold = 600;
inline constexpr double fontWeightBold = 700;

enum class FontKind { system, monospacedSystem, named };

// A font as the text is drawn with it. `family` is set for named fonts only (UTF-8, as
// fontconfig spells it); `size` is in points.
struct Font {
  FontKind kind = FontKind::system;
  std::string family;
  double size = 13;
  double weight = fontWeightRegular;
  bool isItalic = false;
  // OpenType feature settings in CSS form ("tnum" for digits of equal width); empty for none.
  std::string features;

  bool operator==(const Font&) const = default;
};

// The attributes of one character. An absent attribute is not drawn (the view's default).
struct TextAttributes {
  std::optional<Font> font;
  std::optional<kf::Rgba> foregroundColor;
  std::optional<kf::Rgba> backgroundColor;
  bool isStrikethrough = false;
  std::optional<kf::Text> link;  // an absolute URL

  bool operator==(const TextAttributes&) const = default;
};

// A stretch of characters sharing one set of attributes.
struct AttributeRun {
  kf::Range range;
  TextAttributes attributes;

  bool operator==(const AttributeRun&) const = default;
};

// UTF-16 text with attributes over runs of it: the styled text of a rendered row. Every range is
// in UTF-16 code units of `text()`; the runs cover the text without gaps, adjacent runs always
// differ, and an empty text has no runs. Edits take ranges that lie inside the text (checked by
// assert; callers skip ranges that do not fit).
class AttributedText {
 public:
  AttributedText() = default;
  // `text` with `attributes` over all of it.
  AttributedText(kf::Text text, const TextAttributes& attributes);

  [[nodiscard]] const kf::Text& text() const { return text_; }
  [[nodiscard]] int64_t length() const { return static_cast<int64_t>(text_.size()); }
  [[nodiscard]] const std::vector<AttributeRun>& runs() const { return runs_; }
  // The attributes of the character at `offset` (0 ≤ offset < length()).
  [[nodiscard]] const TextAttributes& attributesAt(int64_t offset) const;

  // Each sets one attribute over `range`, leaving the others as they are.
  void setFont(kf::Range range, const Font& font);
  void setForegroundColor(kf::Range range, kf::Rgba color);
  void setBackgroundColor(kf::Range range, kf::Rgba color);
  void setStrikethrough(kf::Range range, bool isStrikethrough);
  void setLink(kf::Range range, const kf::Text& url);

  // Replaces the characters of `range` by `replacement`. The new characters take the attributes
  // of the first replaced character (of the character before an empty range, or of the first
  // character after it at the start of the text).
  void replaceCharacters(kf::Range range, kf::TextView replacement);

  // Puts `other` with its own attributes at `offset` (0 ≤ offset ≤ length()); the characters
  // around it keep theirs.
  void insert(int64_t offset, const AttributedText& other);
  void append(const AttributedText& other) { insert(length(), other); }

  bool operator==(const AttributedText&) const = default;

 private:
  template <typename Change>
  void update(kf::Range range, const Change& change);
  // Index of the run that starts at `offset`, splitting the run that holds it if needed.
  size_t splitAt(int64_t offset);
  void mergeAdjacent();

  kf::Text text_;
  std::vector<AttributeRun> runs_;
};

}  // namespace kestrow::formatting
