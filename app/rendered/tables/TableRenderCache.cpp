/*
 * Keeps built cell texts and measured table geometries in two bounded stores, so that a table
 * whose inputs have not changed need not be built or measured again. Each store pairs a hash map
 * with a queue of its keys in the order they were first stored; storing past the limit drops the
 * oldest key from both, and lookups do not alter that order. GeometryKey::of derives the geometry
 * key from the render key and leaves out inputs such as the note-link signature, so one geometry
 * can serve several render keys. The map and its queue must always hold the same keys.
 */
#include "app/rendered/tables/TableRenderCache.h"

#include <bit>
#include <utility>

#include "platform/base/Hasher.h"

namespace kestrow::rendered::tables {

namespace {

// Negative zero equals zero but has other bits, and equal keys must have equal hashes, so both are
// fed as 0.0.
void feedRenderDouble(kf::Hasher& hasher, double value) {
  hasher.combineUInt(std::bit_cast<uint64_t>(value == 0 ? 0.0 : value));
}

// The length goes first to keep neighbouring strings apart: "ab" then "c" feeds 2 and 1 as
// lengths, "a" then "bc" feeds 1 and 2.
void feedRenderString(kf::Hasher& hasher, const std::string& text) {
  hasher.combineUInt(text.size());
  hasher.combineBytes(text);
}

// Feeds the fields both key types share, in one order. The counts before the two lists keep the
// end of one list from being read as the start of the next field.
void feedSharedKeyStart(kf::Hasher& hasher, int64_t nodeSig, const std::vector<kf::Text>& columns,
                        const std::string& formatRaw, const kf::Text& prefixMappingRaw,
                        const std::vector<std::string>& lockedTypeRaws, bool blocksDisabled,
                        const std::string& mathInputConventionRaw, double fontSize) {
  hasher.combineInt(nodeSig);
  hasher.combineUInt(columns.size());
  for (const kf::Text& column : columns) hasher.combineText(column);
  feedRenderString(hasher, formatRaw);
  hasher.combineText(prefixMappingRaw);
  hasher.combineUInt(lockedTypeRaws.size());
  for (const std::string& raw : lockedTypeRaws) feedRenderString(hasher, raw);
  hasher.combineBool(blocksDisabled);
  feedRenderString(hasher, mathInputConventionRaw);
  feedRenderDouble(hasher, fontSize);
}

// An absent signature goes through combineOptional as well, rather than being skipped by the
// caller.
void feedMediaSignature(kf::Hasher& hasher, const std::optional<TableMediaCacheSignature>& media) {
  hasher.combineOptional(media, [](kf::Hasher& into, const TableMediaCacheSignature& signature) {
    into.combineUInt(signature.hashValue());
  });
}

// Keeps only the newest `limit` keys of `order` in `values`.
template <class Map, class Order>
void dropOldestPast(Map& values, Order& order, size_t limit) {
  // The map entry goes first, because front() is a reference into the queue and is gone after the
  // pop.
  while (order.size() > limit) {
    values.erase(order.front());
    order.pop_front();
  }
}

}  // namespace

TableRenderCache::GeometryKey TableRenderCache::GeometryKey::of(const Key& renderKey,
                                                                int64_t widthBucket) {
  std::optional<int64_t> firstLine;
  if (renderKey.layoutDependsOnLine) firstLine = renderKey.firstLine;
  // The snapped width and the note-link signature are not copied; the given bucket takes the place
  // of the width. An input that can change a cell's size has to be copied here, or a geometry
  // measured under its old value would be returned.
  return GeometryKey{.nodeSig = renderKey.nodeSig,
                     .firstLine = firstLine,
                     .columns = renderKey.columns,
                     .formatRaw = renderKey.formatRaw,
                     .prefixMappingRaw = renderKey.prefixMappingRaw,
                     .lockedTypeRaws = renderKey.lockedTypeRaws,
                     .blocksDisabled = renderKey.blocksDisabled,
                     .mathInputConventionRaw = renderKey.mathInputConventionRaw,
                     .fontSize = renderKey.fontSize,
                     .widthBucket = widthBucket,
                     .mediaCapHeight = renderKey.mediaCapHeight,
                     .fontFamily = renderKey.context.fontFamily,
                     .inlineFormattingDisabled = renderKey.context.inlineFormattingDisabled,
                     .smartTypography = renderKey.context.smartTypography,
                     .typographyLocale = renderKey.context.typographyLocale,
                     .directivesSig = renderKey.context.directivesSig,
                     .mediaSignature = renderKey.mediaSignature,
                     .formulaDay = renderKey.formulaDay};
}

size_t TableRenderCache::KeyHash::operator()(const Key& key) const {
  kf::Hasher hasher;
  feedSharedKeyStart(hasher, key.nodeSig, key.columns, key.formatRaw, key.prefixMappingRaw,
                     key.lockedTypeRaws, key.blocksDisabled, key.mathInputConventionRaw,
                     key.fontSize);
  // Unlike in the geometry key, the first line is fed whether or not the layout depends on it.
  hasher.combineInt(key.firstLine);
  hasher.combineBool(key.layoutDependsOnLine);
  hasher.combineInt(key.snappedWidth);
  feedRenderDouble(hasher, key.mediaCapHeight);
  feedMediaSignature(hasher, key.mediaSignature);
  // The generation is part of the hash, so after the resolver's generation changes, lookups use a
  // different key; entries under the old one stay until they are pushed out or the cache is
  // cleared.
  hasher.combineOptional(key.noteLinkResolution,
                         [](kf::Hasher& into, const TableNoteLinkResolutionContext::Signature& s) {
                           into.combineText(s.note);
                           into.combineInt(s.generation);
                           into.combineUInt(s.resolverIdentity);
                         });
  hasher.combineUInt(RenderContextSignatureHash{}(key.context));
  feedRenderString(hasher, key.formulaDay);
  return static_cast<size_t>(hasher.finish());
}

size_t TableRenderCache::GeometryKeyHash::operator()(const GeometryKey& key) const {
  kf::Hasher hasher;
  feedSharedKeyStart(hasher, key.nodeSig, key.columns, key.formatRaw, key.prefixMappingRaw,
                     key.lockedTypeRaws, key.blocksDisabled, key.mathInputConventionRaw,
                     key.fontSize);
  hasher.combineOptional(key.firstLine,
                         [](kf::Hasher& into, int64_t line) { into.combineInt(line); });
  hasher.combineInt(key.widthBucket);
  feedRenderDouble(hasher, key.mediaCapHeight);
  feedRenderString(hasher, key.fontFamily);
  hasher.combineBool(key.inlineFormattingDisabled);
  hasher.combineBool(key.smartTypography);
  const formatting::TypographyLocale& locale = key.typographyLocale;
  // The quotes are fed in a fixed order, so a locale that swaps opening and closing marks feeds a
  // different sequence.
  for (const char16_t quote : {locale.openDoubleQuote, locale.closeDoubleQuote,
                               locale.openSingleQuote, locale.closeSingleQuote}) {
    hasher.combineUInt(quote);
  }
  hasher.combineText(locale.groupingSeparator);
  hasher.combineText(locale.decimalSeparator);
  hasher.combineInt(key.directivesSig);
  feedMediaSignature(hasher, key.mediaSignature);
  feedRenderString(hasher, key.formulaDay);
  return static_cast<size_t>(hasher.finish());
}

// Made on first use and registered with the memory coordinator once, inside the initialiser of the
// static, which also keeps the cache alive until the process ends.
TableRenderCache& TableRenderCache::shared() {
  static const std::shared_ptr<TableRenderCache> cache = [] {
    auto made = std::make_shared<TableRenderCache>();
    sync::MemoryCoordinator::shared()->registerCache(made);
    return made;
  }();
  return *cache;
}

// The strings are shared, so a caller can go on using them after the entry is replaced or dropped.
// A miss gives null.
std::shared_ptr<const TableCellStrings> TableRenderCache::cellStrings(const Key& key) const {
  const auto found = cellStringValues_.find(key);
  return found == cellStringValues_.end() ? nullptr : found->second;
}

void TableRenderCache::storeCellStrings(TableCellStrings strings, const Key& key) {
  auto stored = std::make_shared<const TableCellStrings>(std::move(strings));
  // An existing key gets the new value but keeps its place in the queue. Pushing it again would
  // list the key twice, and dropping the older copy would erase the live value. With a limit of 2,
  // storing A, B, A and then C drops A.
  if (const auto found = cellStringValues_.find(key); found != cellStringValues_.end()) {
    found->second = std::move(stored);
    return;
  }
  cellStringOrder_.push_back(key);
  cellStringValues_.emplace(key, std::move(stored));
  dropOldestPast(cellStringValues_, cellStringOrder_, cellStringLimit);
}

// Returns a copy, so a later store or trim does not affect a geometry already handed out.
std::optional<TableGeometry> TableRenderCache::geometry(const GeometryKey& key) const {
  const auto found = geometries_.find(key);
  if (found == geometries_.end()) return std::nullopt;
  return found->second;
}

void TableRenderCache::storeGeometry(TableGeometry geometry, const GeometryKey& key) {
  if (const auto found = geometries_.find(key); found != geometries_.end()) {
    found->second = std::move(geometry);
    return;
  }
  // Reached only for a new key, under the same rule as the cell strings, which keeps each key in
  // the queue once.
  geometryOrder_.push_back(key);
  geometries_.emplace(key, std::move(geometry));
  dropOldestPast(geometries_, geometryOrder_, geometryLimit);
}

// Each map is cleared with its queue. Keys left in a queue would count towards the limit and could
// later push out entries stored anew under them.
void TableRenderCache::removeAll() {
  cellStringValues_.clear();
  cellStringOrder_.clear();
  geometries_.clear();
  geometryOrder_.clear();
}

void TableRenderCache::trim(sync::CacheTrimLevel level) {
  // A light trim keeps everything; any other level empties both stores, with no partial step
  // between.
  if (level == sync::CacheTrimLevel::light) return;
  removeAll();
}

}  // namespace kestrow::rendered::tables
