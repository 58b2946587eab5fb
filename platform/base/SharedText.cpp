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

SharedText SharedText::spliced(const SharedText& base, std::size_t from, std::size_t to,
                               Text inserted) {
  assert(from <= to && to <= base.size());
  if (from == to && inserted.empty()) return base;
  if (base.node_ == nullptr) return SharedText(std::move(inserted));
  // Spliced again: one splice of the same whole text, over the span both splices cover.
  Node* whole = base.node_;
  std::size_t wholeFrom = from;
  std::size_t wholeTo = to;
  Text units;
  if (base.node_->kind == Kind::spliced) {
    const auto* earlier = static_cast<const SplicedNode*>(base.node_);
    whole = earlier->base;
    const std::size_t lo = std::min(from, earlier->from);
    const std::size_t hi = std::max(to, earlier->from + earlier->inserted.size());
    wholeFrom = lo;
    wholeTo = hi - earlier->inserted.size() + earlier->removed;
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
  // Flat when it keeps many units of its own, or when most of the whole text is gone: a splice
  // would keep all of it alive for what is left.
  if (units.size() > std::max(fewSplicedUnits, wholeText.size() / 16) ||
      wholeTo - wholeFrom > wholeText.size() / 2) {
    Text flat;
    flat.reserve(wholeText.size() - (wholeTo - wholeFrom) + units.size());
    flat.append(wholeText, 0, wholeFrom).append(units).append(wholeText, wholeTo);
    return SharedText(std::move(flat));
  }
  SharedText result;
  retain(whole);
  // Edits taken back leave the whole text itself.
  result.node_ = units.empty() && wholeFrom == wholeTo
                     ? whole
                     : new SplicedNode(whole, wholeFrom, wholeTo - wholeFrom, std::move(units));
  return result;
}

const Text& SharedText::SplicedNode::flat() const {
  std::call_once(once, [this] {
    auto made = std::make_unique<Text>();
    made->reserve(units);
    const Text& whole = *base->text;
    made->append(whole, 0, from).append(inserted).append(whole, from + removed);
    flatText = std::move(made);
    madeFlat.store(flatText.get(), std::memory_order_release);
    flattened.fetch_add(1, std::memory_order_relaxed);
  });
  return *flatText;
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
