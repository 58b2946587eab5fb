#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "core/markup/ItemType.h"
#include "core/markup/LineGrammar.h"
#include "core/markup/ParseCache.h"
#include "core/markup/ParsedLine.h"
#include "core/markup/ParsedLineTable.h"
#include "core/markup/PrefixMapping.h"
#include "platform/base/Text.h"

namespace kestrow::markup {

class MarkupParser;

// Hears the parse cache's evictions and keeps the parser's live count in step. It holds the
// parser weakly: a notice that arrives after the parser is gone changes nothing.
struct ParserCacheEvictionObserver {
  std::weak_ptr<MarkupParser> parser;
  void cacheWillEvict() const;
};

// The parser every reader of note text goes through: the line grammar under one prefix
// mapping, behind a bounded cache of parsed lines shared by all of its callers. Safe to use
// from several threads at once. The disabled types and the blocks switch come from the
// caller on every call; the parser keeps neither.
class MarkupParser {
 public:
  struct CacheCounters {
    int64_t hits = 0;
    int64_t misses = 0;
    bool operator==(const CacheCounters&) const = default;
  };

  static constexpr std::size_t cacheCountLimit = 1024;

  // Parsers are shared by their users and watched weakly by their cache's observer.
  static std::shared_ptr<MarkupParser> create(PrefixMapping mapping);

  MarkupParser(const MarkupParser&) = delete;
  MarkupParser& operator=(const MarkupParser&) = delete;

  [[nodiscard]] const PrefixMapping& prefixMapping() const { return prefixMapping_; }

  // One parsed line per input line, numbered by position from 0.
  [[nodiscard]] std::vector<ParsedLine> parse(std::span<const kf::TextView> lines,
                                              ItemTypeSet disabled,
                                              bool multiLineBlocksDisabled) const;
  [[nodiscard]] std::vector<ParsedLine> parse(std::span<const kf::Text> lines, ItemTypeSet disabled,
                                              bool multiLineBlocksDisabled) const;
  // Splits at every line feed (a carriage return stays on its line), then `parse`.
  [[nodiscard]] std::vector<ParsedLine> parseText(kf::TextView text, ItemTypeSet disabled,
                                                  bool multiLineBlocksDisabled) const;
  // The whole text, split as `parseText` splits it, read into a compact table that borrows
  // `text` (see ParsedLineTable): the route for loading a whole note. It neither reads nor
  // fills the cache, whose bound a long note would only cycle through; the lines it gives are
  // those `parseText` gives.
  [[nodiscard]] ParsedLineTable parseTable(kf::TextView text, ItemTypeSet disabled,
                                           bool multiLineBlocksDisabled) const;
  // One line through the cache, stamped with `lineNumber`.
  [[nodiscard]] ParsedLine parseCachedLine(kf::TextView line, int64_t lineNumber,
                                           ItemTypeSet disabled,
                                           bool multiLineBlocksDisabled) const;
  // The uncached grammar.
  [[nodiscard]] ParsedLine parseLine(kf::TextView line, int64_t lineNumber, ItemTypeSet disabled,
                                     bool multiLineBlocksDisabled) const;

  // "B" or "_", ":", the disabled raw values sorted and joined by ",", ":", the line.
  static kf::Text cacheKey(kf::TextView line, ItemTypeSet disabled, bool multiLineBlocksDisabled);

  [[nodiscard]] CacheCounters cacheStatistics() const;
  // An estimate: two threads missing on one key both count.
  [[nodiscard]] int64_t cacheLiveCount() const;
  void clearCache();

  [[nodiscard]] const ParserCacheEvictionObserver& evictionObserver() const {
    return evictionObserver_;
  }

  static int indentLevel(kf::TextView line) { return LineGrammar::indentLevel(line); }
  // Would `text`, at the start of a line, be taken for a typed item? The serializer asks
  // before writing text back.
  static bool looksLikePrefixedItem(kf::TextView text, const PrefixMapping& mapping);

 private:
  struct PassKey {};

 public:
  MarkupParser(PassKey, PrefixMapping mapping);

 private:
  friend struct ParserCacheEvictionObserver;

  ParsedLine parseKeyed(kf::TextView keyPrefix, kf::TextView line, int64_t lineNumber,
                        ItemTypeSet disabled, bool multiLineBlocksDisabled) const;
  void countEviction();

  PrefixMapping prefixMapping_;
  LineGrammar grammar_;
  mutable ParseCache parseCache_;
  ParserCacheEvictionObserver evictionObserver_;
  mutable std::atomic<int64_t> hits_ = 0;
  mutable std::atomic<int64_t> misses_ = 0;
  mutable std::atomic<int64_t> cacheLiveCount_ = 0;
};

}  // namespace kestrow::markup
