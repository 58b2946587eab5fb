#include "app/sync/NodeRenderSubhash.h"

#include <algorithm>
#include <bit>
#include <cassert>
#include <optional>
#include <variant>

#include "core/document/ItemNode.h"
#include "core/formatting/InlineSegment.h"
#include "core/formatting/TypographicTransforms.h"
#include "core/markup/ItemType.h"
#include "core/resolution/incremental/ResolutionFingerprint.h"
#include "platform/base/Hasher.h"
#include "platform/base/MainThread.h"
#include "platform/base/Text.h"

namespace kestrow::sync {

namespace {

using markup::ItemType;

// What of an item's inline content can change how it is drawn: nothing for the types whose
// words never change the layout, emptiness and a standalone address for running text, the
// whole content for every other type.
enum class ContentSignature : int64_t { leaf = 0, peel = 1, full = 2 };

ContentSignature signatureOf(ItemType type) {
  switch (type) {
    case ItemType::task:
    case ItemType::completion:
    case ItemType::removal:
    case ItemType::highlight:
    case ItemType::quotation:
      return ContentSignature::leaf;
    case ItemType::bullet:
    case ItemType::numbered:
    case ItemType::plainText:
      return ContentSignature::peel;
    default:
      return ContentSignature::full;
  }
}

void combineOptionalText(kf::Hasher& hasher, const std::optional<kf::Text>& value) {
  hasher.combineOptional(value, [](kf::Hasher& h, const kf::Text& text) { h.combineText(text); });
}

// The block an item sits in, its indentation and its callout.
void feedBlockFields(kf::Hasher& hasher, const document::ItemNode& item) {
  hasher.combineOptional(item.parentBlockId(),
                         [](kf::Hasher& h, document::NodeID id) { h.combineUInt(id.raw); });
  combineOptionalText(hasher, item.parentBlockName());
  combineOptionalText(hasher, item.parentBlockLanguageHint());
  combineOptionalText(hasher, item.ownLanguageHint());
  hasher.combineInt(item.indentLevel());
  combineOptionalText(hasher, item.calloutId());
}

void feedSnapshot(kf::Hasher& hasher, const document::ItemNode& item) {
  hasher.combineText(markup::rawValue(item.type()));
  hasher.combineBool(item.isRemoved());
  hasher.combineBool(item.isIgnored());
  hasher.combineBool(item.isCompleted());
  combineOptionalText(hasher, item.cachedSectionHeading());
  feedBlockFields(hasher, item);
  combineOptionalText(hasher, item.displayContent());

  const ContentSignature signature = signatureOf(item.type());
  hasher.combineInt(static_cast<int64_t>(signature));
  const formatting::InlineContent& content = item.content();
  if (signature == ContentSignature::peel) {
    hasher.combineBool(content.rawText.empty());
    combineOptionalText(hasher, formatting::soleURL(content.rawText));
  } else if (signature == ContentSignature::full) {
    formatting::hashInto(hasher, content);
  }
}

// The word of a group's opening line less the row's line.
uint64_t openOffsetWord(int64_t offset) {
  return spreadWord(static_cast<uint64_t>(offset) ^ 0xd6e8feb86659fd93ULL);
}

}  // namespace

RowLines rowLinesOf(const document::ItemNode& item) {
  return RowLines{.line = item.range().start.line, .headingLine = item.cachedSectionHeadingLine()};
}

uint64_t groupWord(const std::optional<kf::Text>& groupId, int64_t line) {
  kf::Hasher hasher;
  if (groupId) {
    if (const std::optional<resolution::BlockGroupParts> parts =
            resolution::blockGroupParts(*groupId)) {
      hasher.combineText(parts->rest);
      return hasher.finish() + openOffsetWord(parts->openLine - line);
    }
  }
  combineOptionalText(hasher, groupId);
  return hasher.finish();
}

uint64_t groupPlaceWord(const document::ItemNode& item) {
  return groupWord(item.parentBlockGroupId(), item.range().start.line);
}

uint64_t nodePlaceWord(const document::ItemNode& item, const document::ItemNode* previous) {
  const RowLines own = rowLinesOf(item);
  if (previous == nullptr) return linesWord(own, nullptr) + groupPlaceWord(item);
  const RowLines before = rowLinesOf(*previous);
  return linesWord(own, &before) + groupPlaceWord(item);
}

bool sameButPlace(const document::ItemNode& a, const document::ItemNode& b,
                  ContentCompared contents) {
  const bool sharedContent = &a.content() == &b.content();
  if (!sharedContent && contents == ContentCompared::byIdentity) return false;
  // The fields `feedSnapshot`, `feedBlockFields` and the content hash read, cheapest first.
  return a.type() == b.type() && a.directiveScope() == b.directiveScope() &&
         a.isCompleted() == b.isCompleted() && a.isRemoved() == b.isRemoved() &&
         a.isIgnored() == b.isIgnored() && a.indentLevel() == b.indentLevel() &&
         a.parentBlockId() == b.parentBlockId() &&
         (a.sharedCachedSectionHeading().sharesWith(b.sharedCachedSectionHeading()) ||
          a.cachedSectionHeading() == b.cachedSectionHeading()) &&
         a.parentBlockName() == b.parentBlockName() &&
         a.parentBlockLanguageHint() == b.parentBlockLanguageHint() &&
         a.ownLanguageHint() == b.ownLanguageHint() && a.calloutId() == b.calloutId() &&
         a.displayContent() == b.displayContent() && (sharedContent || a.content() == b.content());
}

bool containsNoteLinkSegment(const document::ItemNode& item) {
  kf::assertMain();
  const auto segments = item.content().segmentView();
  return std::any_of(segments.begin(), segments.end(), [](const formatting::InlineSegment& s) {
    return s.holds<formatting::NoteLinkSpan>();
  });
}

uint64_t nodeRenderSubhash(const document::ItemNode& item, const document::ItemNode* previous) {
  kf::Hasher hasher;
  feedSnapshot(hasher, item);
  // A footnote's markers sit in the words (its display copy is made from them): the whole
  // content. A note link shows its note's preview when it stands alone, and its row is drawn
  // apart from plain runs: how the content is put together, not the words beside the link, which
  // the row shows as it refreshes.
  if (!item.contentSentinels().empty()) {
    formatting::hashInto(hasher, item.content());
  } else if (containsNoteLinkSegment(item)) {
    formatting::hashStructureInto(hasher, item.content());
  }
  return hasher.finish() + nodePlaceWord(item, previous);
}

uint64_t nodeRenderSubhash(const document::ItemNode& item) {
  return nodeRenderSubhash(item, nullptr);
}

uint64_t nodeContentSubhash(const document::ItemNode& item, const document::ItemNode* previous) {
  // The fields of `ItemNode::hashContent` but the place ones.
  kf::Hasher hasher;
  hasher.combineText(markup::rawValue(item.type()));
  hasher.combineText(item.content().rawText);
  hasher.combineText(markup::rawValue(item.directiveScope()));
  hasher.combineBool(item.isCompleted());
  hasher.combineBool(item.isRemoved());
  combineOptionalText(hasher, item.cachedSectionHeading());
  hasher.combineBool(item.isIgnored());
  feedBlockFields(hasher, item);
  return hasher.finish() + nodePlaceWord(item, previous);
}

namespace {

template <class Hash>
std::vector<uint64_t> subhashesOf(std::span<const document::ItemPtr> rows, Hash hash) {
  std::vector<uint64_t> hashes;
  hashes.reserve(rows.size());
  const document::ItemNode* previous = nullptr;
  for (const document::ItemPtr& row : rows) {
    hashes.push_back(hash(*row, previous));
    previous = row.get();
  }
  return hashes;
}

}  // namespace

std::vector<uint64_t> contentSubhashesOf(std::span<const document::ItemPtr> rows) {
  return subhashesOf(rows, [](const document::ItemNode& item, const document::ItemNode* previous) {
    return nodeContentSubhash(item, previous);
  });
}

std::vector<uint64_t> renderSubhashesOf(std::span<const document::ItemPtr> rows) {
  return subhashesOf(rows, [](const document::ItemNode& item, const document::ItemNode* previous) {
    return nodeRenderSubhash(item, previous);
  });
}

namespace {

__extension__ typedef unsigned __int128 Uint128;

// The field of the folds: the integers modulo the Mersenne prime 2^61 - 1, and the point the
// fold's polynomial is taken at.
constexpr uint64_t foldPrime = (uint64_t{1} << 61) - 1;
constexpr uint64_t foldPoint = 0x16a09e667f3bcc91ULL;
static_assert(foldPoint < foldPrime);

uint64_t reduced(uint64_t value) {
  const uint64_t sum = (value & foldPrime) + (value >> 61);
  return sum >= foldPrime ? sum - foldPrime : sum;
}

// Both factors below the prime.
uint64_t productMod(uint64_t a, uint64_t b) {
  const Uint128 product = static_cast<Uint128>(a) * b;
  const uint64_t sum =
      (static_cast<uint64_t>(product) & foldPrime) + static_cast<uint64_t>(product >> 61);
  return sum >= foldPrime ? sum - foldPrime : sum;
}

// Both terms below the prime.
uint64_t sumMod(uint64_t a, uint64_t b) {
  const uint64_t sum = a + b;
  return sum >= foldPrime ? sum - foldPrime : sum;
}

uint64_t foldStep(uint64_t state, uint64_t subhash) {
  return sumMod(productMod(state, foldPoint), reduced(subhash));
}

// An empty list folds to the basis itself: the digests of an empty note are the bases.
uint64_t finishedFold(uint64_t state, std::size_t rows, uint64_t basis) {
  if (rows == 0) return basis;
  return spreadWord(state ^ spreadWord(static_cast<uint64_t>(rows) ^ 0xa0761d6478bd642fULL));
}

}  // namespace

uint64_t foldSubhashes(std::span<const uint64_t> subhashes, uint64_t basis) {
  uint64_t state = reduced(basis);
  for (const uint64_t subhash : subhashes) state = foldStep(state, subhash);
  return finishedFold(state, subhashes.size(), basis);
}

int64_t foldRenderSubhashes(std::span<const uint64_t> subhashes) {
  return std::bit_cast<int64_t>(foldSubhashes(subhashes, renderFoldBasis));
}

int64_t foldContentSubhashes(std::span<const uint64_t> subhashes) {
  return std::bit_cast<int64_t>(foldSubhashes(subhashes, nodesHashBasis));
}

NoteFolds foldNoteSubhashes(std::span<const uint64_t> content, std::span<const uint64_t> render) {
  uint64_t contentState = reduced(nodesHashBasis);
  uint64_t renderState = reduced(renderFoldBasis);
  const std::size_t common = std::min(content.size(), render.size());
  for (std::size_t i = 0; i < common; ++i) {
    contentState = foldStep(contentState, content[i]);
    renderState = foldStep(renderState, render[i]);
  }
  for (std::size_t i = common; i < content.size(); ++i)
    contentState = foldStep(contentState, content[i]);
  for (std::size_t i = common; i < render.size(); ++i)
    renderState = foldStep(renderState, render[i]);
  return {
      .content = std::bit_cast<int64_t>(finishedFold(contentState, content.size(), nodesHashBasis)),
      .render = std::bit_cast<int64_t>(finishedFold(renderState, render.size(), renderFoldBasis))};
}

namespace {

// The rows a run is cut to: a refold reads about this many rows of each list, and the folds
// are joined over about rows / this many runs.
constexpr std::size_t chunkRows = 128;

}  // namespace

void ChunkedNoteFolds::rebuild(std::span<const uint64_t> content,
                               std::span<const uint64_t> render) {
  assert(content.size() == render.size());
  touched_.clear();
  rows_ = content.size();
  chunks_.clear();
  chunks_.reserve(rows_ / chunkRows + 1);
  for (std::size_t from = 0; from < rows_; from += chunkRows) {
    chunks_.push_back({.size = std::min(chunkRows, rows_ - from), .stale = true});
    refold(chunks_.size() - 1, from, content, render);
  }
}

void ChunkedNoteFolds::splice(std::size_t first, std::size_t last, std::size_t count) {
  assert(first <= last && last <= rows_);
  // Rows touched before are told by the indices of the lists before the splice.
  markTouched();
  rows_ = rows_ - (last - first) + count;
  if (chunks_.empty()) {
    if (count > 0) chunks_.push_back({.size = count, .stale = true});
    return;
  }
  // The runs from the one holding `first` (the last run when the rows are added at the end)
  // through the one holding row `last - 1` become one stale run.
  std::size_t begin = 0;
  std::size_t from = 0;
  while (begin + 1 < chunks_.size() && from + chunks_[begin].size <= first)
    from += chunks_[begin++].size;
  std::size_t end = begin;
  std::size_t through = from + chunks_[begin].size;
  while (end + 1 < chunks_.size() && through < last) through += chunks_[++end].size;
  Chunk& joined = chunks_[begin];
  joined.size = through - from - (last - first) + count;
  joined.stale = true;
  chunks_.erase(chunks_.begin() + static_cast<std::ptrdiff_t>(begin + 1),
                chunks_.begin() + static_cast<std::ptrdiff_t>(end + 1));
}

void ChunkedNoteFolds::markTouched() {
  if (touched_.empty()) return;
  std::sort(touched_.begin(), touched_.end());
  std::size_t chunk = 0;
  std::size_t end = chunks_.empty() ? 0 : chunks_[0].size;
  for (const std::size_t row : touched_) {
    assert(row < rows_);
    while (row >= end && chunk + 1 < chunks_.size()) end += chunks_[++chunk].size;
    chunks_[chunk].stale = true;
  }
  touched_.clear();
}

void ChunkedNoteFolds::refold(std::size_t at, std::size_t from, std::span<const uint64_t> content,
                              std::span<const uint64_t> render) {
  Chunk& chunk = chunks_[at];
  uint64_t contentState = 0;
  uint64_t renderState = 0;
  uint64_t power = 1;
  for (std::size_t i = from; i < from + chunk.size; ++i) {
    contentState = foldStep(contentState, content[i]);
    renderState = foldStep(renderState, render[i]);
    power = productMod(power, foldPoint);
  }
  chunk.content = contentState;
  chunk.render = renderState;
  chunk.power = power;
  chunk.stale = false;
}

void ChunkedNoteFolds::rebalance(std::span<const uint64_t> content,
                                 std::span<const uint64_t> render) {
  // Stale runs are cut to at most twice the run length and refolded; a short run is joined to
  // the one before it by their folds, without reading its rows.
  std::vector<Chunk> runs;
  runs.reserve(chunks_.size() + 4);
  std::swap(runs, chunks_);
  std::size_t from = 0;
  const auto joinShort = [this] {
    while (chunks_.size() >= 2) {
      const Chunk& later = chunks_.back();
      Chunk& earlier = chunks_[chunks_.size() - 2];
      const bool isShort = later.size < chunkRows / 4 || earlier.size < chunkRows / 4;
      if (!isShort || earlier.size + later.size > 2 * chunkRows) return;
      earlier.content = sumMod(productMod(earlier.content, later.power), later.content);
      earlier.render = sumMod(productMod(earlier.render, later.power), later.render);
      earlier.power = productMod(earlier.power, later.power);
      earlier.size += later.size;
      chunks_.pop_back();
    }
  };
  for (const Chunk& run : runs) {
    if (!run.stale) {
      chunks_.push_back(run);
    } else {
      for (std::size_t left = run.size, at = from; left > 0;) {
        const std::size_t piece = left > 2 * chunkRows ? chunkRows : left;
        chunks_.push_back({.size = piece, .stale = true});
        refold(chunks_.size() - 1, at, content, render);
        joinShort();
        at += piece;
        left -= piece;
      }
    }
    from += run.size;
    joinShort();
  }
}

NoteFolds ChunkedNoteFolds::fold(std::span<const uint64_t> content,
                                 std::span<const uint64_t> render) {
  assert(content.size() == rows_ && render.size() == rows_);
  markTouched();
  if (std::any_of(chunks_.begin(), chunks_.end(), [](const Chunk& c) { return c.stale; }))
    rebalance(content, render);
  uint64_t contentState = reduced(nodesHashBasis);
  uint64_t renderState = reduced(renderFoldBasis);
  for (const Chunk& chunk : chunks_) {
    contentState = sumMod(productMod(contentState, chunk.power), chunk.content);
    renderState = sumMod(productMod(renderState, chunk.power), chunk.render);
  }
  return {.content = std::bit_cast<int64_t>(finishedFold(contentState, rows_, nodesHashBasis)),
          .render = std::bit_cast<int64_t>(finishedFold(renderState, rows_, renderFoldBasis))};
}

}  // namespace kestrow::sync
