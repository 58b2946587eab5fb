// Arbitrary bytes as a note file: bytes that are not UTF-8 are refused as the cold load refuses
// them; any text splits into lines that join back to it, reads as at most one item per line, and
// syncs into one projected item per item of its document, with digests that a second full sync of
// the same text repeats.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "app/sync/ColdLoadEngine.h"
#include "app/sync/SyncEngine.h"
#include "core/document/DocumentNode.h"
#include "core/markup/MarkupParser.h"
#include "platform/base/Fs.h"
#include "platform/base/Lines.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using kestrow::sync::ColdLoadEngine;
  using kestrow::sync::SyncEngine;
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  const auto text = kf::decodeUtf8File(bytes, "fuzz.kestrow");
  if (!text) return 0;

  const auto mapping = kestrow::markup::PrefixMapping::defaultMapping();
  const auto parser = kestrow::markup::MarkupParser::create(mapping);
  const auto parsed = ColdLoadEngine::parseNow(*text, nullptr, *parser, {}, {});
  const auto lines = kf::splitLinesLf(*text);
  if (kf::joinLines(lines) != *text || parsed.processedItems.size() > lines.size()) std::abort();

  SyncEngine engine(
      mapping, [] { return nullptr; }, [] { return nullptr; });
  const auto first = engine.syncSynchronous(u"fuzz", *text, {}, {}, std::nullopt);
  if (first.nodes.size() != SyncEngine::flattenedItems(*first.document).size()) std::abort();
  if (!first.nodesChanged) std::abort();
  const auto second = engine.syncSynchronous(u"fuzz", *text, {}, {}, std::nullopt);
  if (second.nodesChanged || second.nodesHash != first.nodesHash ||
      second.renderStructureFold != first.renderStructureFold) {
    std::abort();
  }
  return 0;
}
