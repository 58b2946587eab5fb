#pragma once

#include <memory>
#include <vector>

#include "app/rendered/instance/NoteRenderInstance.h"
#include "app/sync/SyncEngine.h"
#include "core/document/DocumentBuilder.h"
#include "core/document/DocumentNode.h"
#include "core/markup/MarkupParser.h"

namespace kestrow::rendered::test {

// A parsed note: the document and its items as the sync engine flattens them.
struct ParsedText {
  std::shared_ptr<const document::DocumentNode> document;
  std::vector<ItemNodePtr> nodes;
};

inline ParsedText parse(kf::TextView text) {
  static const document::DocumentBuilder builder(
      markup::MarkupParser::create(markup::PrefixMapping::defaultMapping()));
  std::shared_ptr<const document::DocumentNode> document =
      builder.build(text, document::DocumentID{u"n"});
  return {document, sync::SyncEngine::flattenedItems(*document)};
}

// Each drawn line with the anchor, and with the heading, that the placements look up for it,
// by line: as an index of each would list them.
struct LookedUpLines {
  std::vector<LineIndex::Entry> anchors;
  std::vector<LineIndex::Entry> headings;
};
inline LookedUpLines lookedUpLines(const NoteRenderInstance& instance) {
  LookedUpLines looked;
  for (const auto& drawn : instance.renderedLineOrderIndex.entries()) {
    const int64_t line = drawn.first;
    if (const auto anchor = instance.scrollAnchorLine(line)) {
      looked.anchors.emplace_back(line, *anchor);
    }
    if (const auto heading = instance.sectionHeadingLine(line)) {
      looked.headings.emplace_back(line, *heading);
    }
  }
  return looked;
}

inline NoteRenderInstance::RebuildInput inputOf(const ParsedText& parsed) {
  return {.nodes = parsed.nodes, .document = parsed.document};
}

// "# H0\n+ item 0\n# H1\n+ item 1\n...": `count` sections, section i's heading on line 2i.
inline kf::Text headedNote(int count) {
  kf::Text text;
  for (int i = 0; i < count; ++i) {
    text += u"# H" + kf::toUtf16(std::to_string(i)) + u"\n+ item " +
            kf::toUtf16(std::to_string(i)) + u"\n";
  }
  return text;
}

inline std::vector<kf::Text> sectionIDs(const NoteRenderInstance& instance) {
  std::vector<kf::Text> ids;
  for (const auto& section : instance.sections.get()) ids.push_back(section->id());
  return ids;
}

}  // namespace kestrow::rendered::test
