#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

#include "core/formatting/SentinelToken.h"
#include "platform/base/Text.h"

namespace kf {
class Hasher;
}

// An item's inline content: its raw text, the inline structure parsed from it (styled runs,
// note links, brace embeds, inline metadata) and its footnote sentinels. It lives here, below
// the markup parser and the document tree, because both build it from this area's formatter.
// All of it is plain values, safe to copy between threads. Every range and offset counts UTF-16
// code units from the start of the `rawText` of the content that holds the span.
namespace kestrow::formatting {

class InlineFormatResult;
struct InlineSegment;

// An item's text and what was parsed from it. A changed text always means a new content.
struct InlineContent {
  kf::Text rawText;
  std::vector<InlineSegment> segments;   // in text order
  std::vector<SentinelToken> sentinels;  // in text order; empty for types without footnotes

  bool operator==(const InlineContent&) const;

  // Emphasis and code runs only (no links, embeds or metadata): the formatter's cached parse
  // of `rawText` turned into segments.
  static InlineContent fromFormattedText(kf::Text rawText, std::vector<SentinelToken> sentinels);

  // The segments of one formatter result, in display-text order. Formats are taken by start
  // (stably); a format nested in an earlier one is dropped, one that overlaps an earlier one
  // keeps only its part after the earlier one's end, and ranges are cut at the text's end.
  // Adjacent literal runs are not merged; an empty text gives no segments.
  static std::vector<InlineSegment> segmentsFromSpans(const InlineFormatResult& result);

  // Whether any segment is inline metadata.
  [[nodiscard]] bool hasInlineMetadata() const;
};

// The item types an inline embed can have; a brace span of any other type is no embed. The
// names equal the raw values of the markup's item types of the same names.
enum class InlineEmbedType { code, media, math, timer };

kf::TextView rawValue(InlineEmbedType type);

struct InlineMetadataPair {
  kf::Text key;
  kf::Text value;

  bool operator==(const InlineMetadataPair&) const = default;
};

// What a note link points at. Every link starts unresolved; the note link pass sets the others.
struct NoteLinkResolution {
  struct Unresolved {
    bool operator==(const Unresolved&) const = default;
  };
  // Exactly one note: its vault path.
  struct Resolved {
    kf::Text vaultPath;
    bool operator==(const Resolved&) const = default;
  };
  // Several notes, in the link index's order.
  struct Ambiguous {
    std::vector<kf::Text> vaultPaths;
    bool operator==(const Ambiguous&) const = default;
  };
  struct Missing {
    bool operator==(const Missing&) const = default;
  };
  using Value = std::variant<Unresolved, Resolved, Ambiguous, Missing>;

  Value value;

  bool operator==(const NoteLinkResolution&) const = default;
};

// A note link "[[target#fragment|displayText]]".
struct NoteLinkSpan {
  kf::Text target;                      // empty for a heading of the same note
  std::optional<kf::Text> fragment;     // after the first "#"
  std::optional<kf::Text> displayText;  // after the first "|"
  NoteLinkResolution resolution;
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

  // Defaulted in the .cpp, like InlineContent's: see there.
  bool operator==(const InlineEmbedSpan&) const;
};

// Key/value pairs written between braces, such as "{$ due=2024-05-01}".
struct InlineMetadataSpan {
  std::vector<InlineMetadataPair> pairs;
  std::optional<kf::Text> scope;
  kf::Range sourceRange;  // the whole span, braces included

  bool operator==(const InlineMetadataSpan&) const = default;
};

// A span kept out of line in a segment: links, embeds and metadata are rare and several times
// the size of a text run, and a segment is as large as its largest case. Copies are deep; a
// moved-from box holds nothing and may only be assigned or destroyed.
template <class T>
class BoxedSpan {
 public:
  BoxedSpan(T value) : box_(std::make_unique<T>(std::move(value))) {}  // NOLINT: a span is a box
  BoxedSpan(const BoxedSpan& other) : box_(std::make_unique<T>(*other.box_)) {}
  BoxedSpan& operator=(const BoxedSpan& other) {
    if (this != &other) box_ = std::make_unique<T>(*other.box_);
    return *this;
  }
  BoxedSpan(BoxedSpan&&) noexcept = default;
  BoxedSpan& operator=(BoxedSpan&&) noexcept = default;
  ~BoxedSpan() = default;

  [[nodiscard]] const T& get() const { return *box_; }
  [[nodiscard]] T& get() { return *box_; }

  bool operator==(const BoxedSpan& other) const { return *box_ == *other.box_; }

 private:
  std::unique_ptr<T> box_;
};

// One run of inline content. The text runs hold display text (markers removed). Read a case
// through `getIf`, `holds`, `get` or `visit`, which see through the boxes of the span cases.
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
  // The cases in this order; the span cases boxed.
  using Value = std::variant<Literal, Bold, Italic, BoldItalic, Code, BoxedSpan<NoteLinkSpan>,
                             BoxedSpan<InlineEmbedSpan>, BoxedSpan<InlineMetadataSpan>>;

  Value value;

  // A segment holds any of the cases, given as they are (a span unboxed). Copies, moves,
  // destruction and equality are compiled once, in the .cpp: the variant's are heavy, and nearly
  // every source copies or destroys items' contents.
  InlineSegment() = default;
  template <class T>
  requires(!std::is_same_v<std::remove_cvref_t<T>, InlineSegment> &&
           std::is_constructible_v<Value, T &&>)
  InlineSegment(T&& alternative)  // NOLINT: a segment is any of its cases
      : value(std::forward<T>(alternative)) {}
  InlineSegment(const InlineSegment& other);
  InlineSegment(InlineSegment&& other) noexcept;
  InlineSegment& operator=(const InlineSegment& other);
  InlineSegment& operator=(InlineSegment&& other) noexcept;
  ~InlineSegment();

  bool operator==(const InlineSegment& other) const;

  // The case `T` (one of the runs or spans above), or null.
  template <class T>
  [[nodiscard]] const T* getIf() const {
    if constexpr (isSpan<T>) {
      const auto* box = std::get_if<BoxedSpan<T>>(&value);
      return box != nullptr ? &box->get() : nullptr;
    } else {
      return std::get_if<T>(&value);
    }
  }
  template <class T>
  [[nodiscard]] T* getIf() {
    if constexpr (isSpan<T>) {
      auto* box = std::get_if<BoxedSpan<T>>(&value);
      return box != nullptr ? &box->get() : nullptr;
    } else {
      return std::get_if<T>(&value);
    }
  }
  template <class T>
  [[nodiscard]] bool holds() const {
    return getIf<T>() != nullptr;
  }
  // The case `T`, which the segment must hold.
  template <class T>
  [[nodiscard]] const T& get() const {
    return *getIf<T>();
  }
  template <class T>
  [[nodiscard]] T& get() {
    return *getIf<T>();
  }
  // Calls `visitor` with the case the segment holds, a span unboxed.
  template <class Visitor>
  decltype(auto) visit(Visitor&& visitor) const {
    return std::visit(
        [&visitor](const auto& alternative) -> decltype(auto) {
          return std::invoke(std::forward<Visitor>(visitor), unboxed(alternative));
        },
        value);
  }

  // The source range of a note link, embed or metadata span; absent for a text run.
  [[nodiscard]] std::optional<kf::Range> spanSourceRange() const;
  // Note links, embeds and metadata stand for a whole source construct.
  [[nodiscard]] bool isOpaque() const { return spanSourceRange().has_value(); }
  // The text of a run, a link's label, an embed's raw text; empty for metadata.
  [[nodiscard]] kf::Text plainText() const;

 private:
  template <class T>
  static constexpr bool isSpan =
      std::is_same_v<T, NoteLinkSpan> || std::is_same_v<T, InlineEmbedSpan> ||
      std::is_same_v<T, InlineMetadataSpan>;

  template <class T>
  static const T& unboxed(const T& run) {
    return run;
  }
  template <class T>
  static const T& unboxed(const BoxedSpan<T>& span) {
    return span.get();
  }
};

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

// Hashing feeds exactly what equality compares, in field order: texts by their units, lists by
// count then elements, optionals by a presence byte then the value, a variant by its case index
// then its payload, ranges by location then length, an embed's type by its raw value.
void hashInto(kf::Hasher& hasher, const InlineContent& content);
void hashInto(kf::Hasher& hasher, const InlineSegment& segment);

// Feeds how a content is put together but not its words: each segment's case, a text run's
// blankness alone, and the spans (links, embeds, metadata) whole but for where they sit in the
// text. Two contents that differ only in the words of their text runs, or in where their spans
// sit, feed the same.
void hashStructureInto(kf::Hasher& hasher, const InlineContent& content);

// Whether a text run is blank: space separators and tabs only (a line feed inside a run is
// content).
[[nodiscard]] bool isBlankRun(kf::TextView text);

}  // namespace kestrow::formatting

template <>
struct std::hash<kestrow::formatting::InlineContent> {
  std::size_t operator()(const kestrow::formatting::InlineContent& content) const noexcept;
};
