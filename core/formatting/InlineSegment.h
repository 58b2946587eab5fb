#pragma once

#include <optional>
#include <variant>
#include <vector>

#include "platform/base/Text.h"

// The pieces of an item's inline content that the inline renderers walk: styled text runs, note
// links, brace embeds and inline metadata. They live here, below the markup parser and the
// document tree, because both of those build them from this area's formatter; this is the least
// the renderers need, and the document tree completes it (link resolution, footnote sentinels).
namespace kestrow::formatting {

struct InlineSegment;

// An item's inline content: its raw text and the segments it was scanned into.
struct InlineContent {
  kf::Text rawText;
  std::vector<InlineSegment> segments;

  bool operator==(const InlineContent&) const;
};

// The item types an inline embed can have; a brace span of any other type is no embed.
enum class InlineEmbedType { code, media, math, timer };

struct InlineMetadataPair {
  kf::Text key;
  kf::Text value;

  bool operator==(const InlineMetadataPair&) const = default;
};

// A note link "[[target#fragment|displayText]]".
struct NoteLinkSpan {
  kf::Text target;
  std::optional<kf::Text> fragment;
  std::optional<kf::Text> displayText;
  kf::Range sourceRange;  // the whole link, brackets included, in the item text

  bool operator==(const NoteLinkSpan&) const = default;

  // The text shown for the link: the display text when not empty; else "target#fragment" ("#"
  // and the fragment alone when the target is empty) when there is a fragment; else the target.
  [[nodiscard]] kf::Text displayLabel() const;
};

// A one-line item written between braces, such as "{= 2 * 21}".
struct InlineEmbedSpan {
  InlineEmbedType type = InlineEmbedType::code;
  InlineContent content;  // the text after the prefix
  std::optional<kf::Text> languageHint;
  kf::Range sourceRange;  // the whole span, braces included

  bool operator==(const InlineEmbedSpan&) const = default;
};

// Key/value pairs written between braces, such as "{$ due=2024-05-01}".
struct InlineMetadataSpan {
  std::vector<InlineMetadataPair> pairs;
  std::optional<kf::Text> scope;
  kf::Range sourceRange;  // the whole span, braces included

  bool operator==(const InlineMetadataSpan&) const = default;
};

// One run of inline content. The text runs hold display text (markers removed).
struct InlineSegment {
  struct Literal {
    kf::Text text;
    bool operator==(const Literal&) const = default;
  };
  struct Bold {
    kf::Text text;
    bool operator==(const Bold&) const = default;
  };
  struct Italic {
    kf::Text text;
    bool operator==(const Italic&) const = default;
  };
  struct BoldItalic {
    kf::Text text;
    bool operator==(const BoldItalic&) const = default;
  };
  struct Code {
    kf::Text text;
    bool operator==(const Code&) const = default;
  };
  using Value = std::variant<Literal, Bold, Italic, BoldItalic, Code, NoteLinkSpan, InlineEmbedSpan,
                             InlineMetadataSpan>;

  Value value;

  bool operator==(const InlineSegment&) const = default;

  // The source range of a note link, embed or metadata span; absent for a text run.
  [[nodiscard]] std::optional<kf::Range> spanSourceRange() const;
};

inline bool InlineContent::operator==(const InlineContent&) const = default;

// What a classifier reports for a brace text that is an embed.
struct InlineEmbedClassification {
  InlineEmbedType type = InlineEmbedType::code;
  kf::Text content;
  std::optional<kf::Text> languageHint;

  bool operator==(const InlineEmbedClassification&) const = default;
};

// What a classifier reports for a brace text that is inline metadata.
struct InlineMetadataClassification {
  std::vector<InlineMetadataPair> pairs;
  std::optional<kf::Text> scope;

  bool operator==(const InlineMetadataClassification&) const = default;
};

}  // namespace kestrow::formatting
