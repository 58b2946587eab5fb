#include "app/sync/ColdLoadEngine.h"

#include <sys/stat.h>

#include "core/markup/BlockParser.h"
#include "core/markup/MarkupParser.h"
#include "core/markup/ParsedLineTable.h"
#include "platform/base/CoordinatedFileIO.h"
#include "platform/base/PerfRecorder.h"

namespace kestrow::sync {

namespace {

kf::Date modificationDate(const std::filesystem::path& file) {
  struct stat info {};
  if (::stat(file.c_str(), &info) != 0) return kf::Date::now();
  return kf::Date::fromTimespec(info.st_mtim);
}

}  // namespace

ColdLoadEngine::ColdLoadEngine(std::shared_ptr<const markup::MarkupParser> parser)
    : parser_(std::move(parser)) {}

kf::Expected<ColdLoadEngine::Loaded, kf::FileReadError> ColdLoadEngine::load(
    const std::filesystem::path& file) const {
  auto text = kf::CoordinatedFileIO::readString(file);
  if (!text) return tl::unexpected(std::move(text.error()));
  return Loaded{.text = std::move(*text), .modificationDate = modificationDate(file)};
}

ColdLoadEngine::Parsed ColdLoadEngine::parseNow(kf::TextView text, kf::PerfRecorder* recorder,
                                                const markup::MarkupParser& parser,
                                                const markup::ItemTypeSet& disabledPrefixes,
                                                markup::ParseFlags flags) {
  // The table borrows `text`, which the caller keeps alive for the call; it is dropped here, and
  // the items it yields own their texts.
  const markup::ParsedLineTable table = kf::timePhase(recorder, "Parse", [&] {
    return parser.parseTable(text, disabledPrefixes, flags.blocksDisabled);
  });
  Parsed result;
  result.processedItems = kf::timePhase(recorder, "BlockProcess", [&] {
    return markup::BlockParser::processTable(table, disabledPrefixes, flags.blocksDisabled);
  });
  return result;
}

kf::Task<ColdLoadEngine::Parsed> ColdLoadEngine::parse(
    kf::Text text, std::shared_ptr<kf::PerfRecorder> recorder,
    std::shared_ptr<const markup::MarkupParser> parser, markup::ItemTypeSet disabledPrefixes,
    markup::ParseFlags flags) {
  // The work is a named object, not a temporary inside the co_await expression: the compiler
  // mishandles the lifetime of init-captures in such temporaries.
  auto work = [text = std::move(text), recorder = std::move(recorder), parser = std::move(parser),
               disabledPrefixes,
               flags] { return parseNow(text, recorder.get(), *parser, disabledPrefixes, flags); };
  Parsed parsed = co_await kf::onBackground(kf::TaskPriority::userInitiated, std::move(work));
  co_return parsed;
}

}  // namespace kestrow::sync
