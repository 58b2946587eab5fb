/*
 * Builds, stores, compares and hashes the inline segments of an item text. InlineSegmentList keeps
 * its segments behind one word: 0, the address of an owned block, or the address of a raw text
 * with the low bit set. The tagged form is set by readAsLiteralOf while a Held is constructed,
 * must not be written to, and becomes owned segments again when copied or moved. Comparison and
 * hashing read through the view, so both forms give the same answer. Full and structural hashes
 * share PayloadHasher, the structural one leaving out words and positions.
 */
#include "core/formatting/InlineSegment.h"

#include <algorithm>
#include <cassert>
#include <cstdint>
#include <memory>
#include <new>
#include <span>
#include <utility>

#include "core/formatting/InlineFormatResult.h"
#include "core/formatting/InlineFormatter.h"
#include "core/formatting/TextConcat.h"
#include "platform/base/Hasher.h"

namespace kestrow::formatting {

namespace {

InlineSegment styledSegment(InlineStyle style, kf::Text text) {
  switch (style) {
    case InlineStyle::italic:
      return {InlineSegment::Italic{std::move(text)}};
    case InlineStyle::bold:
      return {InlineSegment::Bold{std::move(text)}};
    case InlineStyle::boldItalic:
      return {InlineSegment::BoldItalic{std::move(text)}};
    case InlineStyle::code:
      return {InlineSegment::Code{std::move(text)}};
  }
  // Reached only by a style value outside the enumerators, whose text is kept as a plain run.
  return {InlineSegment::Literal{std::move(text)}};
}

// Copies the half-open range from `from` up to `to`. Callers must ensure 0 <= from <= to, because
// a negative difference would turn into a huge count in the cast.
kf::Text cut(const kf::Text& text, int64_t from, int64_t to) {
  return text.substr(static_cast<std::size_t>(from), static_cast<std::size_t>(to - from));
}

void combineRange(kf::Hasher& hasher, const kf::Range& range) {
  hasher.combineInt(range.location);
  hasher.combineInt(range.length);
}

void combineOptionalText(kf::Hasher& hasher, const std::optional<kf::Text>& text) {
  hasher.combineOptional(text, [](kf::Hasher& h, const kf::Text& t) { h.combineText(t); });
}

void combineTexts(kf::Hasher& hasher, const std::vector<kf::Text>& texts) {
  // The count goes first so that where one list ends and the next field begins is part of the
  // hash.
  hasher.combineInt(std::ssize(texts));
  for (const kf::Text& text : texts) hasher.combineText(text);
}

void hashPayload(kf::Hasher& hasher, const NoteLinkResolution& resolution) {
  // The case index alone tells Unresolved from Missing, as neither has a payload to feed.
  hasher.combineInt(static_cast<int64_t>(resolution.value.index()));
  if (const auto* resolved = std::get_if<NoteLinkResolution::Resolved>(&resolution.value)) {
    hasher.combineText(resolved->vaultPath);
  } else if (const auto* ambiguous =
                 std::get_if<NoteLinkResolution::Ambiguous>(&resolution.value)) {
    combineTexts(hasher, ambiguous->vaultPaths);
  }
}

// Feeds the payload of one segment; the callers feed the case index beforehand. With `words` off,
// a text run gives just its blankness and a span leaves out its source range, so editing the words
// around a link does not change the result.
struct PayloadHasher {
  kf::Hasher& hasher;
  // Whether text runs feed their words and spans their place in the text.
  bool words = true;

  void run(const kf::Text& text) const {
    if (words) {
      hasher.combineText(text);
    } else {
      hasher.combineBool(isBlankRun(text));
    }
  }
  void place(const kf::Range& range) const {
    if (words) combineRange(hasher, range);
  }
  void operator()(const InlineSegment::Literal& segment) const { run(segment.text); }
  void operator()(const InlineSegment::Bold& segment) const { run(segment.text); }
  void operator()(const InlineSegment::Italic& segment) const { run(segment.text); }
  void operator()(const InlineSegment::BoldItalic& segment) const { run(segment.text); }
  void operator()(const InlineSegment::Code& segment) const { run(segment.text); }
  void operator()(const NoteLinkSpan& link) const {
    hasher.combineText(link.target);
    combineOptionalText(hasher, link.fragment);
    combineOptionalText(hasher, link.displayText);
    hashPayload(hasher, link.resolution);
    place(link.sourceRange);
  }
  void operator()(const InlineEmbedSpan& embed) const {
    hasher.combineText(rawValue(embed.type));
    // An embed's own text is what it shows (a timer's duration, a formula): whole either way.
    hashInto(hasher, embed.content);
    combineOptionalText(hasher, embed.languageHint);
    place(embed.sourceRange);
  }
  void operator()(const InlineMetadataSpan& metadata) const {
    hasher.combineInt(std::ssize(metadata.pairs));
    for (const InlineMetadataPair& pair : metadata.pairs) {
      hasher.combineText(pair.key);
      hasher.combineText(pair.value);
    }
    combineOptionalText(hasher, metadata.scope);
    place(metadata.sourceRange);
  }
};

}  // namespace

// Defaulted here rather than in the header: the comparison recurses through embed spans back
// into InlineContent, and clang's front end overflows its stack instantiating that inline.
bool InlineContent::operator==(const InlineContent&) const = default;
bool InlineEmbedSpan::operator==(const InlineEmbedSpan&) const = default;

InlineSegment::InlineSegment(const InlineSegment& other) = default;
InlineSegment::InlineSegment(InlineSegment&& other) noexcept = default;
InlineSegment& InlineSegment::operator=(const InlineSegment& other) = default;
InlineSegment& InlineSegment::operator=(InlineSegment&& other) noexcept = default;
InlineSegment::~InlineSegment() = default;
bool InlineSegment::operator==(const InlineSegment&) const = default;

kf::TextView rawValue(InlineEmbedType type) {
  switch (type) {
    case InlineEmbedType::code:
      return u"code";
    case InlineEmbedType::media:
      return u"media";
    case InlineEmbedType::math:
      return u"math";
    case InlineEmbedType::timer:
      return u"timer";
  }
  return u"code";
}

InlineContent InlineContent::fromFormattedText(kf::Text rawText,
                                               std::vector<SentinelToken> sentinels) {
  std::vector<InlineSegment> segments;
  // Must run before rawText is moved from below. The segments hold their own copies of the text,
  // so they do not depend on the parse result afterwards.
  if (!rawText.empty()) segments = segmentsFromSpans(*InlineFormatter::cachedParse(rawText));
  return {.rawText = std::move(rawText),
          .segments = std::move(segments),
          .sentinels = std::move(sentinels)};
}

// One empty vector for the whole process, so that tokens() can return a reference even when a list
// has allocated nothing.
const std::vector<SentinelToken>& SentinelList::none() {
  static const std::vector<SentinelToken> empty;
  return empty;
}

SharedContent InlineContent::shared(InlineContent content) {
  return SharedContent(kf::SharedText::hosted<SharedContent::Held>(std::move(content)));
}

SharedContent::Held::Held(InlineContent value) : content(std::move(value)) {
  hostText(content.rawText);
  // Has to take the member's rawText, not the parameter's: the list stores this address, and the
  // member stays in place for as long as the block lives.
  content.segments.readAsLiteralOf(content.rawText);
}

// Returns raw room with only the head constructed. A caller passing a nonzero `size` must build
// that many segments itself before the block is read or cleared. The counts are stored in 32 bits,
// hence the upper bound.
InlineSegmentList::Block* InlineSegmentList::allocate(std::size_t capacity, std::size_t size) {
  assert(capacity > 0 && capacity >= size && capacity <= UINT32_MAX);
  void* const room = ::operator new(segmentsOffset() + capacity * sizeof(InlineSegment));
  return new (room)
      Block{.size = static_cast<uint32_t>(size), .capacity = static_cast<uint32_t>(capacity)};
}

std::uintptr_t InlineSegmentList::made(std::span<const InlineSegment> segments,
                                       std::size_t capacity) {
  if (capacity == 0) return 0;
  Block* const made = allocate(capacity, 0);
  InlineSegment* const into = segmentsOf(made);
  for (const InlineSegment& segment : segments) {
    new (into + made->size) InlineSegment(segment);
    // Raised after each copy, so the head counts only segments that exist.
    ++made->size;
  }
  return reinterpret_cast<std::uintptr_t>(made);
}

// Moves the segments into a new block and frees the old one. The move has to come before clear(),
// which destroys the sources, and bits_ is set last because clear() resets it. A capacity of 0
// just frees the block.
void InlineSegmentList::reserveExactly(std::size_t capacity) {
  assert(literalOf() == nullptr && "a list that reads a raw text is never written");
  const std::span<InlineSegment> segments = held();
  assert(capacity >= segments.size() && capacity <= UINT32_MAX);
  std::uintptr_t into = 0;
  if (capacity > 0) {
    Block* const made = allocate(capacity, segments.size());
    std::uninitialized_move(segments.begin(), segments.end(), segmentsOf(made));
    into = reinterpret_cast<std::uintptr_t>(made);
  }
  clear();
  bits_ = into;
}

InlineSegmentList::InlineSegmentList(std::vector<InlineSegment> segments) {
  if (segments.empty()) return;
  Block* const made = allocate(segments.size(), segments.size());
  std::uninitialized_move(segments.begin(), segments.end(), segmentsOf(made));
  bits_ = reinterpret_cast<std::uintptr_t>(made);
}

// Elements of an initializer list are const, so they are copied rather than moved.
InlineSegmentList::InlineSegmentList(std::initializer_list<InlineSegment> segments)
    : bits_(made(std::span(segments.begin(), segments.size()), segments.size())) {}

InlineSegmentList::InlineSegmentList(const InlineSegmentList& other) {
  // Going through the view makes a tagged list yield its one literal run, and copying that run
  // gives it its own text. The new list therefore does not depend on the other content's raw text.
  const InlineSegmentsView segments = other.view();
  bits_ = made(segments.span(), segments.size());
}

// An owned block is handed over and `other` is left empty. A tagged address points at a raw text
// belonging to the other content, which may die first, so that form is copied instead and `other`
// stays as it was.
InlineSegmentList::InlineSegmentList(InlineSegmentList&& other) noexcept {
  if (other.literalOf() != nullptr) {
    *this = InlineSegmentList(other);
  } else {
    bits_ = std::exchange(other.bits_, 0);
  }
}

InlineSegmentList& InlineSegmentList::operator=(const InlineSegmentList& other) {
  // The copy is finished before the old segments are dropped, so a failed allocation leaves this
  // list unchanged.
  if (this != &other) *this = InlineSegmentList(other);
  return *this;
}

InlineSegmentList& InlineSegmentList::operator=(InlineSegmentList&& other) noexcept {
  if (this != &other) {
    clear();
    if (other.literalOf() != nullptr) {
      InlineSegmentList copy(other);
      bits_ = std::exchange(copy.bits_, 0);
    } else {
      bits_ = std::exchange(other.bits_, 0);
    }
  }
  return *this;
}

InlineSegmentList::~InlineSegmentList() { clear(); }

// Destroys the segments and frees the block. In the tagged form block() is null, so the raw text,
// which the list does not own, is left alone. Calling it again on an empty list does nothing.
void InlineSegmentList::clear() noexcept {
  if (Block* const held = block()) {
    std::destroy_n(segmentsOf(held), held->size);
    // Read before the head is destroyed, and computed from the capacity rather than the size,
    // because sized delete needs the byte count that allocate asked for.
    const std::size_t bytes = segmentsOffset() + held->capacity * sizeof(InlineSegment);
    held->~Block();
    ::operator delete(held, bytes);
  }
  bits_ = 0;
}

InlineSegment* InlineSegmentList::begin() {
  assert(literalOf() == nullptr && "a list that reads a raw text is never written");
  return held().data();
}

// An empty list gives null for both begin and end, so a loop over it runs zero times.
InlineSegment* InlineSegmentList::end() {
  const std::span<InlineSegment> segments = held();
  return segments.data() + segments.size();
}

InlineSegment& InlineSegmentList::operator[](std::size_t at) {
  assert(literalOf() == nullptr && "a list that reads a raw text is never written");
  assert(at < held().size());
  return held()[at];
}

// Taking the segment by value keeps `list.push_back(list[0])` sound: the copy exists before growth
// frees the old block. Starting from empty, three pushes give capacities of 1, 2 and 4.
void InlineSegmentList::push_back(InlineSegment segment) {
  assert(literalOf() == nullptr && "a list that reads a raw text is never written");
  const Block* const before = block();
  const std::size_t size = before != nullptr ? before->size : 0;
  // Grows as a vector does, doubling its room.
  if (before == nullptr || before->size == before->capacity) {
    reserveExactly(size == 0 ? 1 : 2 * size);
  }
  // Fetched again, since reserveExactly may have freed the block that `before` points to.
  Block* const into = block();
  new (segmentsOf(into) + into->size) InlineSegment(std::move(segment));
  ++into->size;
}

void InlineSegmentList::shrink_to_fit() {
  const Block* const segments = block();
  // A tagged list has no block and is skipped here, as reserveExactly must not be called on one.
  if (segments != nullptr && segments->size < segments->capacity) reserveExactly(segments->size);
}

bool InlineSegmentList::operator==(const InlineSegmentList& other) const {
  return view() == other.view();
}

// A raw text "plain" with the single run "plain" switches to the tagged form; two runs, or one
// bold run, stay as they are. A list already tagged holds no segments and returns at the size
// check.
void InlineSegmentList::readAsLiteralOf(const kf::Text& rawText) {
  const std::span<InlineSegment> segments = held();
  if (segments.size() != 1) return;
  const auto* literal = segments.front().getIf<InlineSegment::Literal>();
  if (literal == nullptr || literal->text != rawText) return;
  // Frees the run's own copy of the text; `literal` dangles from here on.
  clear();
  bits_ = reinterpret_cast<std::uintptr_t>(&rawText) | literalTag;
}

SharedContent SharedContent::holding(kf::SharedText text) {
  // get() casts the host to Held without checking, so a text with another host, or none, has to be
  // turned away here.
  if (text.hostOf<Held>() == nullptr) return nullptr;
  return SharedContent(std::move(text));
}

// Walks the formats by start, with `cursor` marking the end of the text already emitted. In a text
// of 10 units with bold at [2,6) and italic at [4,8), it gives a literal [0,2), bold [2,6), italic
// [6,8) and a literal [8,10). Another format at [3,5) would start at the cursor, 6, past its own
// end, and be skipped.
std::vector<InlineSegment> InlineContent::segmentsFromSpans(const InlineFormatResult& result) {
  const kf::Text& text = result.text();
  const auto length = std::ssize(text);
  std::vector<InlineSegment> segments;
  if (result.formats().empty()) {
    if (length > 0) segments.push_back({InlineSegment::Literal{text}});
    return segments;
  }
  std::vector<InlineFormat> formats = result.formats();
  // A stable sort lets the formatter's order settle equal starts: with [0,3) listed before [0,5),
  // the first keeps all its text and the second gets just [3,5).
  std::ranges::stable_sort(formats, {}, [](const InlineFormat& f) { return f.range.location; });
  int64_t cursor = 0;
  for (const InlineFormat& format : formats) {
    const int64_t start = std::max(format.range.location, cursor);
    const int64_t end = std::min(length, format.range.end());
    // Drops nested and zero-length formats, and those starting at or past the text's end. It must
    // come before the literal below, which would otherwise be cut up to a location outside the
    // text.
    if (start >= end) continue;
    if (format.range.location > cursor) {
      segments.push_back({InlineSegment::Literal{cut(text, cursor, format.range.location)}});
    }
    segments.push_back(styledSegment(format.style, cut(text, start, end)));
    cursor = end;
  }
  if (cursor < length) segments.push_back({InlineSegment::Literal{cut(text, cursor, length)}});
  return segments;
}

bool InlineContent::hasInlineMetadata() const {
  return std::ranges::any_of(segmentView(), [](const InlineSegment& segment) {
    return segment.holds<InlineMetadataSpan>();
  });
}

kf::Text NoteLinkSpan::displayLabel() const {
  if (displayText && !displayText->empty()) return *displayText;
  // Tests presence, not content: target "Note" with an empty fragment shows "Note#".
  if (fragment) return concat({target, u"#", *fragment});
  return target;
}

// isOpaque is derived from this result, so a new span case without a branch here would count as a
// text run.
std::optional<kf::Range> InlineSegment::spanSourceRange() const {
  if (const auto* link = getIf<NoteLinkSpan>()) return link->sourceRange;
  if (const auto* embed = getIf<InlineEmbedSpan>()) return embed->sourceRange;
  if (const auto* metadata = getIf<InlineMetadataSpan>()) return metadata->sourceRange;
  return std::nullopt;
}

kf::Text InlineSegment::plainText() const {
  struct Visitor {
    kf::Text operator()(const Literal& run) const { return run.text; }
    kf::Text operator()(const Bold& run) const { return run.text; }
    kf::Text operator()(const Italic& run) const { return run.text; }
    kf::Text operator()(const BoldItalic& run) const { return run.text; }
    kf::Text operator()(const Code& run) const { return run.text; }
    kf::Text operator()(const NoteLinkSpan& link) const { return link.displayLabel(); }
    kf::Text operator()(const InlineEmbedSpan& embed) const { return embed.content.rawText; }
    kf::Text operator()(const InlineMetadataSpan&) const { return {}; }
  };
  return visit(Visitor{});
}

void hashInto(kf::Hasher& hasher, const InlineSegment& segment) {
  // Sets apart runs with equal text but different styles, such as bold "a" and italic "a".
  hasher.combineInt(static_cast<int64_t>(segment.value.index()));
  segment.visit(PayloadHasher{.hasher = hasher});
}

void hashStructureInto(kf::Hasher& hasher, const InlineContent& content) {
  const auto segments = content.segmentView();
  hasher.combineInt(std::ssize(segments));
  for (const InlineSegment& segment : segments) {
    hasher.combineInt(static_cast<int64_t>(segment.value.index()));
    segment.visit(PayloadHasher{.hasher = hasher, .words = false});
  }
  // Just the number of sentinels: their offsets shift whenever the words before them change.
  hasher.combineInt(std::ssize(content.sentinels));
}

bool isBlankRun(kf::TextView text) {
  // An empty run counts as blank, since all_of holds for an empty range.
  return std::all_of(text.begin(), text.end(), [](char16_t c) {
    return c == u' ' || c == u'\t' || c == u'\u00A0' || c == u'\u1680' ||
           (c >= u'\u2000' && c <= u'\u200A') || c == u'\u202F' || c == u'\u205F' || c == u'\u3000';
  });
}

void hashInto(kf::Hasher& hasher, const InlineContent& content) {
  hasher.combineText(content.rawText);
  // Read through the view so that a shared content and its plain copy, which compare equal, also
  // hash equal.
  const auto segments = content.segmentView();
  hasher.combineInt(std::ssize(segments));
  for (const InlineSegment& segment : segments) hashInto(hasher, segment);
  hasher.combineInt(std::ssize(content.sentinels));
  for (const SentinelToken& sentinel : content.sentinels) hasher.combineInt(sentinel.charOffset);
}

}  // namespace kestrow::formatting

std::size_t std::hash<kestrow::formatting::InlineContent>::operator()(
    const kestrow::formatting::InlineContent& content) const noexcept {
  kf::Hasher hasher;
  kestrow::formatting::hashInto(hasher, content);
  return static_cast<std::size_t>(hasher.finish());
}
