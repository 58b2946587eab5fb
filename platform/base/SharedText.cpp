#include "platform/base/SharedText.h"

#include <array>
#include <cassert>

#include "platform/base/TextCompare.h"

namespace kf {

namespace {

std::atomic<uint64_t> flattened{0};

// A spliced text stays spliced while the units it keeps of its own are at most this many, or a
// sixteenth of the whole text it was spliced from when that is more: typing keeps adding to them,
// and a text made flat now and then costs one copy in many keystrokes.
constexpr std::size_t fewSplicedUnits = 16384;

// The destroy functions of the types of host, by number: few types host texts.
constexpr std::size_t maxHostTypes = 8;
std::array<void (*)(SharedText::Host*), maxHostTypes> hostDestroyers{};
std::atomic<uint8_t> hostTypes{0};

}  // namespace

uint8_t SharedText::registerHost(void (*destroy)(Host*)) {
  const uint8_t tag = hostTypes.fetch_add(1, std::memory_order_relaxed);
  assert(tag < maxHostTypes && "room for every type of host");
  // Written before the number is handed out (a function-local static's made value): a text
  // carrying it is made, and so released, only after.
  hostDestroyers[tag] = destroy;
  return tag;
}

void SharedText::destroyHosted(Node* node) { hostDestroyers[node->host](static_cast<Host*>(node)); }

namespace {

// More places edited than this, and a spliced text is made flat: each splice copies the list of
// places, and typing rarely goes on at so many places before the text is read whole.
constexpr std::size_t manyPieces = 64;

}  // namespace

Text SharedText::joinedPieces(const Text& whole, const std::vector<Piece>& pieces,
                              std::size_t units) {
  Text flat;
  flat.reserve(units);
  std::size_t taken = 0;
  for (const Piece& piece : pieces) {
    flat.append(whole, taken, piece.baseFrom - taken).append(*piece.units);
    taken = piece.baseTo;
  }
  return flat.append(whole, taken);
}

SharedText SharedText::spliced(const SharedText& base, std::size_t from, std::size_t to,
                               Text inserted) {
  assert(from <= to && to <= base.size());
  if (from == to && inserted.empty()) return base;
  if (base.node_ == nullptr) return SharedText(std::move(inserted));
  const std::size_t resultSize = base.size() - (to - from) + inserted.size();
  // Spliced again: a splice of the same whole text, its places edited before kept as they were
  // but those the edit touches, which become one with it.
  Node* whole = base.node_;
  static const std::vector<Piece> noPieces;
  const std::vector<Piece>* earlier = &noPieces;
  if (whole->kind == Kind::spliced) {
    const auto* node = static_cast<const SplicedNode*>(whole);
    if (Node* flat = node->flatNode.load(std::memory_order_acquire)) {
      whole = flat;
    } else {
      whole = node->base;
      earlier = &node->pieces;
    }
  }
  const std::vector<Piece>& pieces = *earlier;
  // The pieces [firstAt, lastAt) touch [from, to]: they end at or after `from` and start at or
  // before `to`.
  const auto firstAt = std::partition_point(pieces.begin(), pieces.end(),
                                            [&](const Piece& p) { return p.at + p.size() < from; });
  const auto lastAt =
      std::partition_point(firstAt, pieces.end(), [&](const Piece& p) { return p.at <= to; });
  const bool touches = firstAt != lastAt;
  // Where the edit, widened to the pieces it touches, lies in `base` and in the whole text; a
  // place outside every piece lies in the whole text's run after the piece before it.
  std::size_t lo = from;
  std::size_t hi = to;
  std::size_t wholeFrom = from;
  std::size_t wholeTo = to;
  if (touches && firstAt->at <= from) {
    lo = firstAt->at;
    wholeFrom = firstAt->baseFrom;
  } else if (firstAt != pieces.begin()) {
    const Piece& before = *std::prev(firstAt);
    wholeFrom = before.baseTo + (from - before.at - before.size());
  }
  if (touches && std::prev(lastAt)->at + std::prev(lastAt)->size() >= to) {
    hi = std::prev(lastAt)->at + std::prev(lastAt)->size();
    wholeTo = std::prev(lastAt)->baseTo;
  } else if (lastAt != pieces.begin()) {
    const Piece& before = *std::prev(lastAt);
    wholeTo = before.baseTo + (to - before.at - before.size());
  }
  Text units;
  if (lo < from || to < hi) {
    units.reserve((from - lo) + inserted.size() + (hi - to));
    base.forEachRun(lo, from, [&](Run run) { units.append(run.data, run.size); });
    units.append(inserted);
    base.forEachRun(to, hi, [&](Run run) { units.append(run.data, run.size); });
  } else {
    units = std::move(inserted);
  }
  const Text& wholeText = *whole->text;
  // Units the same as the whole text's at either end of the span are left to it.
  const std::size_t span = wholeTo - wholeFrom;
  std::size_t same = 0;
  while (same < std::min(units.size(), span) && units[same] == wholeText[wholeFrom + same]) ++same;
  std::size_t sameAtEnd = 0;
  while (sameAtEnd < std::min(units.size(), span) - same &&
         units[units.size() - 1 - sameAtEnd] == wholeText[wholeTo - 1 - sameAtEnd]) {
    ++sameAtEnd;
  }
  if (same + sameAtEnd > 0) {
    units = units.substr(same, units.size() - same - sameAtEnd);
    wholeFrom += same;
    wholeTo -= sameAtEnd;
  }
  // The pieces of the result: those before the edit as they were, the edit's, and those after
  // it moved by what the edit adds or removes.
  std::vector<Piece> made;
  made.reserve(pieces.size() + 1);
  made.insert(made.end(), pieces.begin(), firstAt);
  std::size_t ownUnits = units.size();
  for (auto piece = pieces.begin(); piece != firstAt; ++piece) ownUnits += piece->size();
  if (!units.empty() || wholeFrom != wholeTo) {
    made.push_back({.baseFrom = wholeFrom,
                    .baseTo = wholeTo,
                    .at = lo + same,
                    .units = std::make_shared<const Text>(std::move(units))});
  }
  for (auto piece = lastAt; piece != pieces.end(); ++piece) {
    Piece moved = *piece;
    moved.at = moved.at + resultSize - base.size();
    ownUnits += moved.size();
    made.push_back(std::move(moved));
  }
  // Edits taken back leave the whole text itself.
  if (made.empty()) {
    SharedText result;
    retain(whole);
    result.node_ = whole;
    return result;
  }
  const std::size_t removedUnits = wholeText.size() + ownUnits - resultSize;
  // Flat when it keeps many units of its own or many places, or when most of the whole text is
  // gone: a splice would keep all of it alive for what is left.
  if (ownUnits > std::max(fewSplicedUnits, wholeText.size() / 16) || made.size() > manyPieces ||
      removedUnits > wholeText.size() / 2) {
    return SharedText(joinedPieces(wholeText, made, resultSize));
  }
  SharedText result;
  retain(whole);
  result.node_ = new SplicedNode(whole, std::move(made), resultSize, ownUnits);
  return result;
}

SharedText::Node* SharedText::SplicedNode::flat() const {
  std::call_once(once, [this] {
    flatNode.store(new OwnNode(joinedPieces(*base->text, pieces, units)),
                   std::memory_order_release);
    flattened.fetch_add(1, std::memory_order_relaxed);
  });
  return flatNode.load(std::memory_order_acquire);
}

uint64_t SharedText::flattenings() { return flattened.load(std::memory_order_relaxed); }

Text SharedText::substr(std::size_t at, std::size_t count) const {
  const std::size_t length = size();
  if (at > length) return text().substr(at);  // throws out_of_range, as a text's would
  const std::size_t to = at + std::min(count, length - at);
  Text part;
  part.reserve(to - at);
  forEachRun(at, to, [&](Run run) { part.append(run.data, run.size); });
  return part;
}

TextView SharedText::view(std::size_t at, std::size_t count, Text& scratch) const {
  // Empty, but pointing somewhere: callers may hand the view's data on to memcmp.
  if (count == 0) return none();
  const Run run = runFrom(at);
  if (run.size >= count) return {run.data, count};
  scratch.clear();
  scratch.reserve(count);
  forEachRun(at, at + count, [&](Run part) { scratch.append(part.data, part.size); });
  return scratch;
}

bool SharedText::contains(TextView needle) const {
  const std::size_t length = size();
  if (needle.empty()) return true;
  for (std::size_t at = 0; at < length;) {
    const Run run = runFrom(at);
    if (TextView(run.data, run.size).find(needle) != TextView::npos) return true;
    const std::size_t end = at + run.size;
    if (end < length && needle.size() > 1) {
      // A match across the run's end starts in its last units and ends in the next runs'.
      const std::size_t from = end - std::min(run.size, needle.size() - 1);
      const std::size_t to = std::min(length, end + needle.size() - 1);
      if (TextView(substr(from, to - from)).find(needle) != TextView::npos) return true;
    }
    at = end;
  }
  return false;
}

std::size_t SharedText::commonHead(const SharedText& a, const SharedText& b, std::size_t at,
                                   std::size_t limit) {
  std::size_t run = 0;
  while (run < limit) {
    const Run x = a.runFrom(at + run);
    const Run y = b.runFrom(at + run);
    const std::size_t size = std::min({x.size, y.size, limit - run});
    const std::size_t same = commonUnits(x.data, y.data, size, +1);
    run += same;
    if (same < size) break;
  }
  return run;
}

std::size_t SharedText::commonTail(const SharedText& a, const SharedText& b, std::size_t skip,
                                   std::size_t limit) {
  std::size_t run = 0;
  while (run < limit) {
    const Run x = a.runBefore(a.size() - skip - run);
    const Run y = b.runBefore(b.size() - skip - run);
    const std::size_t size = std::min({x.size, y.size, limit - run});
    const std::size_t same = commonUnits(x.data + x.size, y.data + y.size, size, -1);
    run += same;
    if (same < size) break;
  }
  return run;
}

}  // namespace kf
