#pragma once

#include <array>
#include <cstddef>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>

#include "platform/base/JsonReader.h"
#include "platform/base/Text.h"

namespace kestrow::themes {

// Name → expression text (or item type → slot id for the mapping). Ordered, so equality,
// hashing and encoding never depend on the order of the file.
using ThemeMap = std::map<kf::Text, kf::Text>;

// One block member: its JSON key and where the block keeps it. The tables below list the
// members in declaration order, which is also the order of decoding and of resolution.
template <class Block>
struct ThemeBlockField {
  std::string_view key;
  std::optional<kf::Text> Block::*member;
};

// The text editor's colours; every member an optional colour expression, kept as written.
struct EditorBlock {
  std::optional<kf::Text> background;
  std::optional<kf::Text> text;
  std::optional<kf::Text> cursor;
  std::optional<kf::Text> paperPattern;
  std::optional<kf::Text> gutterText;
  std::optional<kf::Text> activeLineBackground;
  std::optional<kf::Text> focusOutline;

  bool operator==(const EditorBlock&) const = default;

  static const std::array<ThemeBlockField<EditorBlock>, 7>& fields();
  // Keys older documents carry in the editor object: accepted whatever their value, never
  // read, never written.
  static const std::set<std::string, std::less<>>& legacyEditorKeys();
};

// The rendered note pane's colours.
struct RenderedBlock {
  std::optional<kf::Text> background;
  std::optional<kf::Text> text;
  std::optional<kf::Text> secondary;
  std::optional<kf::Text> tertiary;
  std::optional<kf::Text> codeBlockBackground;

  bool operator==(const RenderedBlock&) const = default;

  static const std::array<ThemeBlockField<RenderedBlock>, 5>& fields();
};

// The remaining interface colours.
struct ChromeBlock {
  std::optional<kf::Text> windowBackground;
  std::optional<kf::Text> selectionBackground;
  std::optional<kf::Text> scrollbarKnob;
  std::optional<kf::Text> link;
  std::optional<kf::Text> findHighlight;
  std::optional<kf::Text> findReplacement;
  std::optional<kf::Text> copyFlash;
  std::optional<kf::Text> completionSuccess;
  std::optional<kf::Text> completionFailure;
  std::optional<kf::Text> completionAmbiguous;
  std::optional<kf::Text> mathError;
  std::optional<kf::Text> delimiter;
  std::optional<kf::Text> escape;
  std::optional<kf::Text> heading;

  bool operator==(const ChromeBlock&) const = default;

  static const std::array<ThemeBlockField<ChromeBlock>, 14>& fields();
};

// One theme file as written: every colour is an expression text that only the resolver
// parses. Absent optional members stay absent (not empty); equality and encoding see the
// difference, resolution does not.
struct ThemeDocument {
  enum class Appearance { light, dark };
  enum class ColorSpace { sRGB, displayP3 };

  kf::Text id;
  kf::Text displayName;
  std::optional<kf::Text> extends;
  Appearance appearance = Appearance::light;
  ColorSpace colorSpace = ColorSpace::sRGB;
  std::optional<ThemeMap> tokens;
  std::optional<ThemeMap> palette;
  std::optional<EditorBlock> editor;
  std::optional<RenderedBlock> rendered;
  std::optional<ChromeBlock> chrome;
  std::optional<ThemeMap> mapping;
  std::optional<ThemeMap> code;

  bool operator==(const ThemeDocument&) const = default;

  // Reads the bytes of a theme file strictly: a wrong JSON type fails the document, keys an
  // object does not know fail with "Unknown keys[ at <path>]: <sorted keys>", raw values are
  // case-sensitive, and the first failure ends decoding. Never throws.
  [[nodiscard]] static kf::JsonResult<ThemeDocument> decode(std::string_view bytes);
  [[nodiscard]] static kf::JsonResult<ThemeDocument> fromJson(const kf::Json& value);

  // The document as one JSON object: `id`, `displayName`, `appearance` and `colorSpace`
  // always, every other member (and block member) only when present.
  [[nodiscard]] kf::Json toJson() const;
  // Pretty-printed with sorted keys; none when a text is not valid Unicode.
  [[nodiscard]] std::optional<std::string> encode() const;
};

kf::TextView rawValue(ThemeDocument::Appearance appearance);
kf::TextView rawValue(ThemeDocument::ColorSpace colorSpace);
// Exact and case-sensitive: "Dark" and "srgb" are nothing.
std::optional<ThemeDocument::Appearance> appearanceFromRawValue(kf::TextView raw);
std::optional<ThemeDocument::ColorSpace> colorSpaceFromRawValue(kf::TextView raw);

// Fails with "Unknown keys[ at <object's path>]: k1, k2" (keys sorted by code point) when
// the object holds a key outside `allowed`, whatever its value, null included.
[[nodiscard]] std::optional<kf::JsonError> rejectUnknownKeys(
    const kf::JsonReader& object, const std::set<std::string, std::less<>>& allowed);

}  // namespace kestrow::themes

template <>
struct std::hash<kestrow::themes::EditorBlock> {
  std::size_t operator()(const kestrow::themes::EditorBlock& block) const noexcept;
};
template <>
struct std::hash<kestrow::themes::RenderedBlock> {
  std::size_t operator()(const kestrow::themes::RenderedBlock& block) const noexcept;
};
template <>
struct std::hash<kestrow::themes::ChromeBlock> {
  std::size_t operator()(const kestrow::themes::ChromeBlock& block) const noexcept;
};
template <>
struct std::hash<kestrow::themes::ThemeDocument> {
  std::size_t operator()(const kestrow::themes::ThemeDocument& document) const noexcept;
};
