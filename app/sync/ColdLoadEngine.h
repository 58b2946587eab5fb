#pragma once

#include <filesystem>
#include <memory>
#include <vector>

#include "core/markup/ItemType.h"
#include "core/markup/ParseSettings.h"
#include "core/markup/ProcessedItem.h"
#include "platform/base/Date.h"
#include "platform/base/Expected.h"
#include "platform/base/Fs.h"
#include "platform/base/Task.h"
#include "platform/base/Text.h"

namespace kf {
class PerfRecorder;
}  // namespace kf

namespace kestrow::markup {
class MarkupParser;
}  // namespace kestrow::markup

namespace kestrow::sync {

// The first two steps of loading a note that no editor shows: reading its file with the file's
// modification date, and parsing the text into processed items off the main thread. Holds no
// mutable state; cold parses may run in parallel.
class ColdLoadEngine {
 public:
  struct Loaded {
    kf::Text text;
    kf::Date modificationDate;

    bool operator==(const Loaded&) const = default;
  };

  // The items own their texts: nothing in them refers to the parsed text.
  struct Parsed {
    std::vector<markup::ProcessedItem> processedItems;
  };

  explicit ColdLoadEngine(std::shared_ptr<const markup::MarkupParser> parser);

  [[nodiscard]] const std::shared_ptr<const markup::MarkupParser>& parser() const {
    return parser_;
  }

  // Reads the note file at `file` through file coordination as UTF-8; a file that cannot be read
  // or is not UTF-8 fails with the read's error. The date is the file's modification time, or
  // now when the file system does not give one. Main thread (the read blocks).
  [[nodiscard]] kf::Expected<Loaded, kf::FileReadError> load(
      const std::filesystem::path& file) const;

  // Parses `text` (lines split at line feeds) with `parser` on the shared background executor.
  // The whole note is read through the parser's compact line table, which neither reads nor fills
  // the parser's line cache, and the block pass records no block roles, so parses share nothing.
  // Times "Parse" and "BlockProcess" into `recorder` when given one.
  [[nodiscard]] static kf::Task<Parsed> parse(kf::Text text,
                                              std::shared_ptr<kf::PerfRecorder> recorder,
                                              std::shared_ptr<const markup::MarkupParser> parser,
                                              markup::ItemTypeSet disabledPrefixes,
                                              markup::ParseFlags flags);

  // The same work on the calling thread.
  [[nodiscard]] static Parsed parseNow(kf::TextView text, kf::PerfRecorder* recorder,
                                       const markup::MarkupParser& parser,
                                       const markup::ItemTypeSet& disabledPrefixes,
                                       markup::ParseFlags flags);

 private:
  std::shared_ptr<const markup::MarkupParser> parser_;
};

}  // namespace kestrow::sync
