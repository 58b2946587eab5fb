#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <memory>
#include <new>
#include <optional>
#include <span>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

#include "core/formatting/SentinelToken.h"
#include "platform/base/SharedText.h"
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
class InlineSegmentsView;
class SharedContent;

// The text of a literal run. Reads like a `const kf::Text`. Most of a long note's lines are
// one literal run of their whole raw text: a content made by `InlineContent::shared` keeps no
// such run, and the run its segment view makes reads the content's raw text instead of a copy of
// it. Any copy or move of a run owns its text, so that it may outlive the content.
class LiteralText {
 public:
  LiteralText() = default;
  template <class T>
  requires(std::is_constructible_v<kf::Text, T &&> &&
           !std::is_same_v<std::remove_cvref_t<T>, LiteralText>)
  LiteralText(T&& text)  // NOLINT(google-explicit-constructor): a run is set from a text
      : own_(std::forward<T>(text)) {}
  LiteralText(const LiteralText& other) : own_(other.text()) {}
  LiteralText(LiteralText&& other) noexcept
      : own_(other.raw_ != nullptr ? kf::Text(*other.raw_) : std::move(other.own_)) {}
  LiteralText& operator=(const LiteralText& other) {
    if (this != &other) {
      own_ = other.text();
      raw_ = nullptr;
    }
    return *this;
  }
  LiteralText& operator=(LiteralText&& other) noexcept {
    if (this != &other) {
      own_ = other.raw_ != nullptr ? kf::Text(*other.raw_) : std::move(other.own_);
      raw_ = nullptr;
    }
    return *this;
  }
  ~LiteralText() = default;

  [[nodiscard]] const kf::Text& text() const { return raw_ != nullptr ? *raw_ : own_; }
  operator const kf::Text&() const { return text(); }  // NOLINT(google-explicit-constructor)
  operator kf::TextView() const { return text(); }     // NOLINT(google-explicit-constructor)

  [[nodiscard]] bool empty() const { return text().empty(); }
  [[nodiscard]] std::size_t size() const { return text().size(); }
  [[nodiscard]] std::size_t length() const { return text().size(); }
  [[nodiscard]] const char16_t* data() const { return text().data(); }
  [[nodiscard]] kf::Text::const_iterator begin() const { return text().begin(); }
  [[nodiscard]] kf::Text::const_iterator end() const { return text().end(); }
  [[nodiscard]] const char16_t& operator[](std::size_t at) const { return text()[at]; }
  [[nodiscard]] kf::Text substr(std::size_t at = 0, std::size_t count = kf::Text::npos) const {
    return text().substr(at, count);
  }

  friend bool operator==(const LiteralText& a, const LiteralText& b) {
    return a.text() == b.text();
  }
  friend bool operator==(const LiteralText& a, kf::TextView b) { return a.text() == b; }
  friend bool operator==(const LiteralText& a, const kf::Text& b) { return a.text() == b; }
  friend bool operator==(const LiteralText& a, const char16_t* b) {
    return a.text() == kf::TextView(b);
  }

 private:
  friend class InlineSegmentsView;

  kf::Text own_;
  // The raw text of the content holding the run, when the run reads that instead of `own_`.
  const kf::Text* raw_ = nullptr;
};

// A content's footnote sentinels, in text order. Held out of line: few lines have any, and a long
// note keeps one content per line. Reads like a `const std::vector<SentinelToken>`; copies are
// deep.
class SentinelList {
 public:
  SentinelList() = default;
  SentinelList(std::vector<SentinelToken> tokens)  // NOLINT(google-explicit-constructor)
      : tokens_(tokens.empty() ? nullptr
                               : std::make_unique<std::vector<SentinelToken>>(std::move(tokens))) {}
  SentinelList(std::initializer_list<SentinelToken> tokens)
      : SentinelList(std::vector<SentinelToken>(tokens)) {}
  SentinelList(const SentinelList& other) : SentinelList(other.tokens()) {}
  SentinelList(SentinelList&&) noexcept = default;
  SentinelList& operator=(const SentinelList& other) {
    if (this != &other) *this = SentinelList(other);
    return *this;
  }
  SentinelList& operator=(SentinelList&&) noexcept = default;
  ~SentinelList() = default;

  [[nodiscard]] const std::vector<SentinelToken>& tokens() const {
    return tokens_ ? *tokens_ : none();
  }
  operator const std::vector<SentinelToken>&() const {  // NOLINT(google-explicit-constructor)
    return tokens();
  }
  [[nodiscard]] bool empty() const { return tokens_ == nullptr; }
  [[nodiscard]] std::size_t size() const { return tokens().size(); }
  [[nodiscard]] std::vector<SentinelToken>::const_iterator begin() const {
    return tokens().begin();
  }
  [[nodiscard]] std::vector<SentinelToken>::const_iterator end() const { return tokens().end(); }
  [[nodiscard]] const SentinelToken& operator[](std::size_t at) const { return tokens()[at]; }
  void clear() { tokens_.reset(); }
  void shrink_to_fit() {  // NOLINT(readability-identifier-naming): as the vector's
    if (tokens_) tokens_->shrink_to_fit();
  }

  friend bool operator==(const SentinelList& a, const SentinelList& b) {
    return a.tokens() == b.tokens();
  }

 private:
  static const std::vector<SentinelToken>& none();

  // Null when there are none.
  std::unique_ptr<std::vector<SentinelToken>> tokens_;
};

// A content's segments, in text order. Written like a vector (made from one or from a list,
// `push_back`) and read through the content's `segmentView`. Held as one pointer to a block that
// keeps the count and the room ahead of the segments (one allocation, where a boxed vector takes
// two), null when there are none; a list made from a vector or a copy holds exactly its
// segments. A content made by `InlineContent::shared` whose only segment is a literal run of its
// whole raw text keeps no segment at all, only where that text is (see `SharedContent::Held`),
// and its view makes the run. Copies are deep and own their segments.
class InlineSegmentList {
 public:
  InlineSegmentList() noexcept = default;
  InlineSegmentList(std::vector<InlineSegment> segments);  // NOLINT(google-explicit-constructor)
  InlineSegmentList(std::initializer_list<InlineSegment> segments);
  InlineSegmentList(const InlineSegmentList& other);
  InlineSegmentList(InlineSegmentList&& other) noexcept;
  InlineSegmentList& operator=(const InlineSegmentList& other);
  InlineSegmentList& operator=(InlineSegmentList&& other) noexcept;
  ~InlineSegmentList();

  void push_back(InlineSegment segment);  // NOLINT(readability-identifier-naming): as the vector's
  void shrink_to_fit();                   // NOLINT(readability-identifier-naming): as the vector's
  void clear() noexcept;
  // The segments to change in place. Only a list being written has them: a shared content's is
  // read only through its view, and a copy of it holds its segments.
  InlineSegment* begin();
  InlineSegment* end();
  InlineSegment& operator[](std::size_t at);

  // As the segments read through a view.
  bool operator==(const InlineSegmentList& other) const;

 private:
  friend struct InlineContent;
  friend class SharedContent;

  [[nodiscard]] InlineSegmentsView view() const;
  // The head of the block the segments lie in, right after it: how many there are and how many
  // fit.
  struct Block {
    uint32_t size = 0;
    uint32_t capacity = 0;
  };
  [[nodiscard]] Block* block() const {
    return (bits_ & literalTag) != 0 ? nullptr : reinterpret_cast<Block*>(bits_);
  }
  [[nodiscard]] static InlineSegment* segmentsOf(Block* block);
  // Where a block's segments start, past its head.
  static constexpr std::size_t segmentsOffset();
  // A block of room for `capacity` segments (more than none) holding none yet, counting `size`.
  static Block* allocate(std::size_t capacity, std::size_t size);
  // The segments as they are held: none for a list that reads a raw text.
  [[nodiscard]] std::span<InlineSegment> held() const;
  // A block holding copies of `segments` with room for `capacity` (at least their count), or 0
  // for none and no room.
  static std::uintptr_t made(std::span<const InlineSegment> segments, std::size_t capacity);
  // Takes a block of room for `capacity` (at least the count), moving the segments into it.
  void reserveExactly(std::size_t capacity);
  [[nodiscard]] const kf::Text* literalOf() const {
    return (bits_ & literalTag) != 0 ? reinterpret_cast<const kf::Text*>(bits_ & ~literalTag)
                                     : nullptr;
  }
  // Drops the segments, when they are one literal run of all of `rawText`, for where `rawText`
  // is; `rawText` must stay where it is and unchanged while the list lives.
  void readAsLiteralOf(const kf::Text& rawText);

  // Set low bit: the address of the raw text the one literal run reads (texts are aligned
  // beyond one byte). Else the owned block, or 0 for none.
  static constexpr std::uintptr_t literalTag = 1;
  std::uintptr_t bits_ = 0;
};

// An item's text and what was parsed from it. A changed text always means a new content.
struct InlineContent {
  kf::Text rawText;
  InlineSegmentList segments;  // in text order; read through `segmentView`
  SentinelList sentinels;      // in text order; empty for types without footnotes

  bool operator==(const InlineContent&) const;

  // The segments, read in place; the view lives no longer than the content.
  [[nodiscard]] InlineSegmentsView segmentView() const;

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

  // `content`, made to be shared and never changed: when its only segment is a literal run of
  // the whole raw text, it keeps no segment, and its view makes that run, reading the raw text
  // rather than a copy of it. Reads, copies and equality are as of `content`.
  static SharedContent shared(InlineContent content);
};

// A content made by `InlineContent::shared`, held with its count and its raw text's in one
// block: one pointer, where a `std::shared_ptr` takes two and a block of its own for the count,
// and the raw text's shared copies (`rawText`) keep the content alive through the same count. A
// long note keeps one content per distinct line, and its items, rows and entries share them.
// Copies may be read and dropped on several threads at once. Compared by identity.
class SharedContent {
 public:
  SharedContent() noexcept = default;
  SharedContent(std::nullptr_t) noexcept {}  // NOLINT(google-explicit-constructor)

  // The content the raw text `text` is of, when `text` is a content's `rawText` (or a copy of
  // one); else null.
  [[nodiscard]] static SharedContent holding(kf::SharedText text);

  [[nodiscard]] const InlineContent* get() const noexcept {
    const auto* held = static_cast<const Held*>(text_.host());
    return held != nullptr ? &held->content : nullptr;
  }
  const InlineContent* operator->() const noexcept { return get(); }
  const InlineContent& operator*() const noexcept { return *get(); }
  explicit operator bool() const noexcept { return text_.host() != nullptr; }
  void reset() noexcept { text_ = kf::SharedText(); }
  // The content's raw text, sharing the content: copies of it hold the content, allocating
  // nothing. The empty text for a null content.
  [[nodiscard]] const kf::SharedText& rawText() const noexcept { return text_; }
  // The holders of the content, its raw text's copies among them (0 for none).
  [[nodiscard]] long use_count() const noexcept {  // NOLINT(readability-identifier-naming)
    return text_.holders();
  }

  friend bool operator==(const SharedContent& a, const SharedContent& b) noexcept {
    return a.get() == b.get();
  }
  friend bool operator==(const SharedContent& a, std::nullptr_t) noexcept { return !a; }

 private:
  friend struct InlineContent;

  // The block: the count, the raw text's place, and the content.
  struct Held : kf::SharedText::Host {
    explicit Held(InlineContent value);
    InlineContent content;
  };
  static_assert(sizeof(Held) <= 64, "a content and its count fit the allocator's 64-byte class");

  explicit SharedContent(kf::SharedText text) noexcept : text_(std::move(text)) {}

  // Hosted by a `Held`, or the empty text.
  kf::SharedText text_;
};

static_assert(sizeof(SharedContent) == sizeof(void*), "a shared content is one pointer");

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
  // Exactly one note: its vault path. Shared with the link index's own copy of the path, so
  // that the many links of a long note to one note hold that note's path once.
  struct Resolved {
    kf::SharedText vaultPath;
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
    LiteralText text;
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

// A content's segments read in place, reading like a `std::span<const InlineSegment>`: the
// segments the content holds, or the one literal run of its whole raw text that a shared content
// keeps none of, made here and reading the raw text. Lives no longer than the content it is of;
// neither copied nor moved, as its run may be its own (keep it as `auto view = ...`, or bind it
// or pass it on as a span). Those that keep the segments copy them (`toVector`).
class InlineSegmentsView {
 public:
  InlineSegmentsView(const InlineSegmentsView&) = delete;
  InlineSegmentsView& operator=(const InlineSegmentsView&) = delete;
  ~InlineSegmentsView() = default;

  [[nodiscard]] const InlineSegment* begin() const { return segments_.data(); }
  [[nodiscard]] const InlineSegment* end() const { return segments_.data() + segments_.size(); }
  [[nodiscard]] std::size_t size() const { return segments_.size(); }
  [[nodiscard]] bool empty() const { return segments_.empty(); }
  [[nodiscard]] const InlineSegment& operator[](std::size_t at) const { return segments_[at]; }
  [[nodiscard]] const InlineSegment& front() const { return segments_.front(); }
  [[nodiscard]] const InlineSegment& back() const { return segments_.back(); }
  [[nodiscard]] std::span<const InlineSegment> span() const { return segments_; }
  operator std::span<const InlineSegment>() const {  // NOLINT(google-explicit-constructor)
    return segments_;
  }
  [[nodiscard]] std::vector<InlineSegment> toVector() const {
    return {segments_.begin(), segments_.end()};
  }

  friend bool operator==(const InlineSegmentsView& a, const InlineSegmentsView& b) {
    return std::ranges::equal(a.segments_, b.segments_);
  }
  friend bool operator==(const InlineSegmentsView& a, const std::vector<InlineSegment>& b) {
    return std::ranges::equal(a.segments_, b);
  }

  // A view of segments held elsewhere, such as a vector of them.
  explicit InlineSegmentsView(std::span<const InlineSegment> segments) : segments_(segments) {}

 private:
  friend class InlineSegmentList;

  // One literal run reading `rawText`.
  explicit InlineSegmentsView(const kf::Text& rawText) : segments_(&literal_, 1) {
    std::get<InlineSegment::Literal>(literal_.value).text.raw_ = &rawText;
  }

  InlineSegment literal_;
  std::span<const InlineSegment> segments_;
};

// The segments start at the first place past the head that suits them; the block comes from
// the ordinary `operator new`, aligned for them.
static_assert(alignof(InlineSegment) <= __STDCPP_DEFAULT_NEW_ALIGNMENT__);
constexpr std::size_t InlineSegmentList::segmentsOffset() {
  return (sizeof(Block) + alignof(InlineSegment) - 1) / alignof(InlineSegment) *
         alignof(InlineSegment);
}

inline InlineSegment* InlineSegmentList::segmentsOf(Block* block) {
  return std::launder(
      reinterpret_cast<InlineSegment*>(reinterpret_cast<std::byte*>(block) + segmentsOffset()));
}

inline std::span<InlineSegment> InlineSegmentList::held() const {
  Block* const segments = block();
  if (segments == nullptr) return {};
  return {segmentsOf(segments), segments->size};
}

inline InlineSegmentsView InlineSegmentList::view() const {
  if (const kf::Text* rawText = literalOf()) return InlineSegmentsView(*rawText);
  return InlineSegmentsView(std::span<const InlineSegment>(held()));
}

inline InlineSegmentsView InlineContent::segmentView() const { return segments.view(); }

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
