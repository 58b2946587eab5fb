/*
 * Builds the small section trees that tests feed to a render instance: items go into chunks,
 * chunks into a group, groups into a section. The helpers take their vectors by value and move
 * them on, so calls can be nested in one expression. Line numbers come from the caller, and
 * nothing here checks that two chunks or sections keep apart.
 */
#pragma once

#include <memory>
#include <optional>
#include <vector>

#include "app/rendered/Chunks.h"
#include "app/rendered/RenderedSection.h"
#include "tests/app/rendered/RenderedTestItems.h"

namespace kestrow::rendered::test {

// Chunks by kind, their items on consecutive lines from `line`.
inline ChunkValue loose(int64_t line) { return ChunkValue::makeLoose(makeItem({.line = line})); }

inline ChunkValue block(ChunkValue::Kind kind, int64_t line, int64_t items = 1) {
  ChunkValue chunk{.kind = kind};
  for (int64_t i = 0; i < items; ++i) chunk.items.push_back(makeItem({.line = line + i}));
  // Other kinds stay without a name.
  if (kind == ChunkValue::Kind::namedBlock) chunk.setName(u"Named");
  return chunk;
}

inline ChunkValue preview(ChunkValue::Kind kind, int32_t line) {
  ChunkValue chunk{.kind = kind, .lineNumber = line};
  chunk.setURL(u"https://example.org");
  return chunk;
}

// `count` loose chunks on lines `first`, `first` + 1, ...
inline std::vector<ChunkValue> looseRun(int64_t count, int64_t first = 0) {
  std::vector<ChunkValue> chunks;
  for (int64_t i = 0; i < count; ++i) chunks.push_back(loose(first + i));
  return chunks;
}

inline CategoryGroupPtr makeGroup(kf::Text id, std::vector<ChunkValue> chunks) {
  auto group = std::make_shared<CategoryGroup>(CategoryGroup::Init{.id = std::move(id)});
  group->setChunkNodes(std::move(chunks));
  return group;
}

inline RenderedSectionPtr makeSection(kf::Text id, std::optional<kf::Text> heading,
                                      std::optional<int64_t> line,
                                      std::vector<CategoryGroupPtr> groups) {
  return std::make_shared<RenderedSection>(
      RenderedSection::Init{.id = std::move(id),
                            .heading = std::move(heading),
                            .sectionLineNumber = line,
                            .categoryGroups = std::move(groups)});
}

}  // namespace kestrow::rendered::test
