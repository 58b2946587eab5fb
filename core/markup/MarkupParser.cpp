/*
 * Turns note lines into parsed lines, reusing earlier results through a cache keyed by the parse
 * options and the line's text. The cached entry points build a key prefix from the options and
 * meet in `parseKeyed`, which asks the cache first and runs the grammar on a miss; `parseLine` and
 * `parseTable` go to the grammar directly. The counters are atomics with relaxed ordering, because
 * they are plain statistics and no other data depends on the order in which threads see them
 * change.
 */
#include "core/markup/MarkupParser.h"

#include <algorithm>

#include "core/markup/MarkupText.h"

namespace kestrow::markup {

namespace {

// The raw values in ascending text order, so that a key lists disabled types sorted.
const std::array<ItemType, itemTypeCount>& typesByRawValue() {
  // Sorted once, on first use; the language makes this initialization safe when several threads
  // arrive together.
  static const std::array<ItemType, itemTypeCount> sorted = [] {
    std::array<ItemType, itemTypeCount> types = allItemTypes();
    std::ranges::sort(types, {}, [](ItemType type) { return rawValue(type); });
    return types;
  }();
  return sorted;
}

// Walking the types in sorted order gives equal sets equal prefixes. Disabled raw values "a" and
// "b" with blocks disabled give "B:a,b:", and nothing disabled gives "_::".
kf::Text keyPrefix(ItemTypeSet disabled, bool multiLineBlocksDisabled) {
  kf::Text prefix = multiLineBlocksDisabled ? u"B:" : u"_:";
  bool first = true;
  for (ItemType type : typesByRawValue()) {
    if (!disabled.contains(type)) continue;
    if (!first) prefix += u',';
    prefix += rawValue(type);
    first = false;
  }
  prefix += u':';
  return prefix;
}

}  // namespace

// The locked pointer also keeps the parser alive until the count is done.
void ParserCacheEvictionObserver::cacheWillEvict() const {
  if (const std::shared_ptr<MarkupParser> owner = parser.lock()) owner->countEviction();
}

// The observer's weak pointer can be set only once a shared pointer owns the parser, hence after
// construction and not inside the constructor.
std::shared_ptr<MarkupParser> MarkupParser::create(PrefixMapping mapping) {
  auto parser = std::make_shared<MarkupParser>(PassKey{}, std::move(mapping));
  parser->evictionObserver_.parser = parser;
  return parser;
}

// The grammar is built from the member, since the parameter has been moved from by then. This
// relies on `prefixMapping_` being declared before `grammar_`.
MarkupParser::MarkupParser(PassKey, PrefixMapping mapping)
    : prefixMapping_(std::move(mapping)),
      grammar_(prefixMapping_),
      // The cache is a member, so the parser outlives every notice it sends: count directly
      // rather than through the observer's weak reference (a cold load evicts once per line).
      parseCache_(cacheCountLimit, [this] { countEviction(); }) {}

void MarkupParser::countEviction() {
  // Saturating: a notice that arrives after `clearCache` must not drive the count negative.
  int64_t count = cacheLiveCount_.load(std::memory_order_relaxed);
  // A failed exchange reloads `count`, so each retry tests the current value. If two threads evict
  // at a count of 1, one brings it to 0 and the other then stops.
  while (count >= 1 &&
         !cacheLiveCount_.compare_exchange_weak(count, count - 1, std::memory_order_relaxed)) {
  }
}

kf::Text MarkupParser::cacheKey(kf::TextView line, ItemTypeSet disabled,
                                bool multiLineBlocksDisabled) {
  return keyPrefix(disabled, multiLineBlocksDisabled) + kf::Text(line);
}

ParsedLine MarkupParser::parseLine(kf::TextView line, int64_t lineNumber, ItemTypeSet disabled,
                                   bool multiLineBlocksDisabled) const {
  return grammar_.parse(line, lineNumber, disabled, multiLineBlocksDisabled);
}

// `keyPrefix` must have been built from the same `disabled` and `multiLineBlocksDisabled` passed
// here; otherwise a line parsed under other options could be returned or stored. The hash is
// computed once and serves both the lookup and the store.
ParsedLine MarkupParser::parseKeyed(kf::TextView keyPrefix, kf::TextView line, int64_t lineNumber,
                                    ItemTypeSet disabled, bool multiLineBlocksDisabled) const {
  const ParseCacheKey key{.prefix = keyPrefix, .line = line};
  const std::size_t hash = ParseCache::hashOf(key);
  if (std::optional<ParsedLine> cached = parseCache_.find(key, hash)) {
    hits_.fetch_add(1, std::memory_order_relaxed);
    cached->lineNumber = lineNumber;
    return std::move(*cached);
  }
  misses_.fetch_add(1, std::memory_order_relaxed);
  ParsedLine parsed = parseLine(line, lineNumber, disabled, multiLineBlocksDisabled);
  parseCache_.store(key, hash, parsed);
  cacheLiveCount_.fetch_add(1, std::memory_order_relaxed);
  return parsed;
}

ParsedLine MarkupParser::parseCachedLine(kf::TextView line, int64_t lineNumber,
                                         ItemTypeSet disabled, bool multiLineBlocksDisabled) const {
  return parseKeyed(keyPrefix(disabled, multiLineBlocksDisabled), line, lineNumber, disabled,
                    multiLineBlocksDisabled);
}

std::vector<ParsedLine> MarkupParser::parse(std::span<const kf::TextView> lines,
                                            ItemTypeSet disabled,
                                            bool multiLineBlocksDisabled) const {
  // The options are the same for the whole call, so the prefix is built once and not per line.
  const kf::Text prefix = keyPrefix(disabled, multiLineBlocksDisabled);
  std::vector<ParsedLine> result;
  result.reserve(lines.size());
  for (std::size_t index = 0; index < lines.size(); ++index) {
    result.push_back(parseKeyed(prefix, lines[index], static_cast<int64_t>(index), disabled,
                                multiLineBlocksDisabled));
  }
  return result;
}

std::vector<ParsedLine> MarkupParser::parse(std::span<const kf::Text> lines, ItemTypeSet disabled,
                                            bool multiLineBlocksDisabled) const {
  const std::vector<kf::TextView> views(lines.begin(), lines.end());
  return parse(std::span<const kf::TextView>(views), disabled, multiLineBlocksDisabled);
}

std::vector<ParsedLine> MarkupParser::parseText(kf::TextView text, ItemTypeSet disabled,
                                                bool multiLineBlocksDisabled) const {
  // Split as kf::splitLinesLf does, line by line, without a list of views.
  const kf::Text prefix = keyPrefix(disabled, multiLineBlocksDisabled);
  std::vector<ParsedLine> result;
  // There is one more line than there are line feeds: "a\nb\n" gives "a", "b" and "", numbered 0
  // to 2, and an empty text gives one empty line.
  result.reserve(static_cast<std::size_t>(std::count(text.begin(), text.end(), u'\n')) + 1);
  std::size_t start = 0;
  while (true) {
    const std::size_t feed = text.find(u'\n', start);
    const std::size_t end = feed == kf::TextView::npos ? text.size() : feed;
    result.push_back(parseKeyed(prefix, text.substr(start, end - start),
                                static_cast<int64_t>(result.size()), disabled,
                                multiLineBlocksDisabled));
    // Tested after the push, so that the text behind the last line feed still becomes a line, even
    // when it is empty.
    if (feed == kf::TextView::npos) break;
    start = feed + 1;
  }
  return result;
}

ParsedLineTable MarkupParser::parseTable(kf::TextView text, ItemTypeSet disabled,
                                         bool multiLineBlocksDisabled) const {
  return ParsedLineTable::read(grammar_, text, disabled, multiLineBlocksDisabled);
}

// The two counters are read one after the other, so while other threads parse, the pair need not
// describe a single moment.
MarkupParser::CacheCounters MarkupParser::cacheStatistics() const {
  return {.hits = hits_.load(std::memory_order_relaxed),
          .misses = misses_.load(std::memory_order_relaxed)};
}

int64_t MarkupParser::cacheLiveCount() const {
  return cacheLiveCount_.load(std::memory_order_relaxed);
}

void MarkupParser::clearCache() {
  hits_.store(0, std::memory_order_relaxed);
  misses_.store(0, std::memory_order_relaxed);
  // The live count is zeroed after the entries are removed, so any eviction notices sent during
  // the removal cannot leave it off zero.
  parseCache_.removeAll();
  cacheLiveCount_.store(0, std::memory_order_relaxed);
}

bool MarkupParser::looksLikePrefixedItem(kf::TextView text, const PrefixMapping& mapping) {
  const kf::TextView first = text::clusterAt(text, 0);
  if (first.empty()) return false;
  const kf::TextView second = text::clusterAt(text, first.size());
  // A backslash before a mapped prefix counts without a following space, and for directive types
  // too. If "-" maps to a type that is no directive, "\-x" and "- x" both match, while "-x" and a
  // lone "-" do not.
  if (first == u"\\") return !second.empty() && mapping.itemTypeForPrefix(second).has_value();
  const std::optional<ItemType> type = mapping.itemTypeForPrefix(first);
  return type && !isDirectiveType(*type) && second == u" ";
}

}  // namespace kestrow::markup
