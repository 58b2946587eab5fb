/*
 * Estimates heights from the bottom up: a chunk's kind and item count give its height, chunks and
 * a heading give a section's, and running sums of sections give their tops. A scroll position is
 * found the other way round, by picking the section that holds the line, taking its top and adding
 * the line's share of its height. Nothing is cached, so each call reads the sections afresh. Both
 * ways of summing must add the same heights and gaps in the same order, or they would disagree
 * about a section's top.
 */
#include "app/rendered/scroll/SectionOffsetEstimate.h"

#include <algorithm>
#include <cmath>

#include "core/document/ItemNode.h"
#include "core/markup/ItemType.h"

namespace kestrow::rendered {
namespace {

constexpr double sectionGap = 28;
// Added after every chunk, the last one included, so a body with a single 16-point chunk counts as
// 24.
constexpr double chunkSpacing = 8;

// The line of a block's name above its items.
double nameHeight(const ChunkValue& chunk, double fontSize) {
  return chunk.name() ? 1.4 * fontSize : 0;
}

// The first item alone decides, however many follow. A missing or null first item counts as one
// plain line.
double looseHeight(const ChunkValue& chunk, double fontSize) {
  if (chunk.items.empty() || !chunk.items.front()) return 1.6 * fontSize;
  switch (chunk.items.front()->type()) {
    case markup::ItemType::highlight:
    case markup::ItemType::quotation:
    case markup::ItemType::callout:
      return 1.6 * fontSize + 20;
    case markup::ItemType::media:
      return 300;
    default:
      return 1.6 * fontSize;
  }
}

double headingHeight(const RenderedSection& section, double fontSize) {
  return section.heading() ? 2.5 * fontSize : 0;
}

double bodyHeight(const RenderedSection& section, double fontSize, double mediaMaxHeight) {
  double sum = 0;
  bool anyChunk = false;
  for (const CategoryGroupPtr& group : section.categoryGroups()) {
    for (const ChunkValue& chunk : group->chunkNodes()) {
      anyChunk = true;
      sum += estimatedChunkHeight(chunk, fontSize, mediaMaxHeight) + chunkSpacing;
    }
  }
  // A section without chunks still takes one line, so the sections below it do not move up onto
  // its top.
  if (!anyChunk) return std::max(1.6 * fontSize, 0.0);
  return std::max(sum, 1.6 * fontSize);
}

// Index of the section that holds `line`: the last one starting at or before it; a section
// without a line number only while no other has been taken.
std::optional<size_t> sectionIndexOfLine(const std::vector<RenderedSectionPtr>& sections,
                                         int64_t line) {
  std::optional<size_t> candidate;
  for (size_t i = 0; i < sections.size(); ++i) {
    const std::optional<int64_t>& start = sections[i]->sectionLineNumber();
    if (start ? *start <= line : !candidate) candidate = i;
  }
  return candidate;
}

}  // namespace

double estimatedChunkHeight(const ChunkValue& chunk, double fontSize, double mediaMaxHeight) {
  const double s = fontSize;
  const auto n = static_cast<double>(chunk.items.size());
  // Kinds sized by `m` count an empty chunk as one row.
  const double m = std::max(n, 1.0);
  switch (chunk.kind) {
    case ChunkValue::Kind::loose:
      return looseHeight(chunk, s);
    case ChunkValue::Kind::namedBlock:
      return 1.4 * s + 1.6 * s * m + 16;
    case ChunkValue::Kind::codeBlock:
      return 1.35 * s * m + 24 + nameHeight(chunk, s);
    case ChunkValue::Kind::tableBlock:
      // The first row is taller than the rest. At font size 10, three items give 25 + 2 * 23.31 =
      // 71.62 before any name, and an empty table still gives 25.
      return (1.3 * s + 12) + std::max(n - 1, 0.0) * (0.87 * 1.3 * s + 12) + nameHeight(chunk, s);
    case ChunkValue::Kind::mathBlock:
      return 1.9 * s * m + 20 + nameHeight(chunk, s);
    case ChunkValue::Kind::calloutBlock:
      return 1.6 * s * m + 20 + nameHeight(chunk, s);
    case ChunkValue::Kind::footnoteBlock:
      return 1.6 * s * m + nameHeight(chunk, s);
    case ChunkValue::Kind::mediaGallery:
      // Rows hold 2.5 items on average, rounded up: 5 items make 2 rows, 6 make 3. With a maximum
      // of 400, 5 items give 2 * 228 + 24 = 480.
      return std::ceil(m / 2.5) * (0.55 * mediaMaxHeight + 8) + 24 + nameHeight(chunk, s);
    case ChunkValue::Kind::linkPreview:
    case ChunkValue::Kind::notePreview:
      return std::max(3.2 * s, 64.0);
  }
  return 1.6 * s;
}

double estimatedSectionHeight(const RenderedSection& section, double fontSize,
                              double mediaMaxHeight) {
  return headingHeight(section, fontSize) + bodyHeight(section, fontSize, mediaMaxHeight);
}

std::unordered_map<kf::Text, double> estimatedSectionOffsets(
    const std::vector<RenderedSectionPtr>& sections, double fontSize, double startOffset,
    double mediaMaxHeight) {
  std::unordered_map<kf::Text, double> offsets;
  double y = startOffset;
  for (const RenderedSectionPtr& section : sections) {
    offsets.insert_or_assign(section->id(), y);
    y += estimatedSectionHeight(*section, fontSize, mediaMaxHeight) + sectionGap;
  }
  return offsets;
}

namespace {

// The top `estimatedSectionOffsets` gives the id of `sections[index]`: that of the last section
// with the id, summed from the sections above it alone (in the same order, so to the same
// value). A line near the top of a long note then reads few sections' heights.
double sectionTop(const std::vector<RenderedSectionPtr>& sections, size_t index, double fontSize,
                  double startOffset, double mediaMaxHeight) {
  const kf::Text& id = sections[index]->id();
  // Searches from the end and stops at `index` at the latest. For ids a, b, a and index 0 the
  // holder is 2, so the first two sections are summed. `index` must be in range.
  size_t holder = sections.size() - 1;
  while (holder > index && sections[holder]->id() != id) --holder;
  double y = startOffset;
  for (size_t i = 0; i < holder; ++i) {
    y += estimatedSectionHeight(*sections[i], fontSize, mediaMaxHeight) + sectionGap;
  }
  return y;
}

}  // namespace

std::optional<double> estimatedScrollOffset(int64_t line,
                                            const std::vector<RenderedSectionPtr>& sections,
                                            std::optional<int64_t> hintLine, double fontSize,
                                            double startOffset, double mediaMaxHeight) {
  if (sections.empty()) return std::nullopt;
  const std::optional<size_t> index = sectionIndexOfLine(sections, line);
  if (!index) return std::nullopt;
  if (hintLine) {
    const std::optional<size_t> hinted = sectionIndexOfLine(sections, *hintLine);
    // A hint in the line's own section, or in none, is ignored and the line is interpolated as
    // usual.
    if (hinted && *hinted != *index) {
      return sectionTop(sections, *hinted, fontSize, startOffset, mediaMaxHeight);
    }
  }

  const RenderedSection& section = *sections[*index];
  const double start = sectionTop(sections, *index, fontSize, startOffset, mediaMaxHeight);
  // An unnumbered section borrows the first section's line as its start; if that has none either,
  // the section's top is the answer.
  const std::optional<int64_t> own = section.sectionLineNumber()
                                         ? section.sectionLineNumber()
                                         : sections.front()->sectionLineNumber();
  if (!own) return start;
  const int64_t first = *own;

  int64_t next = first + 100;
  if (*index + 1 < sections.size()) {
    next = sections[*index + 1]->sectionLineNumber().value_or(first + 1);
  }
  // At least 1, which avoids dividing by zero when two sections start on the same line.
  const int64_t span = std::max<int64_t>(next - first, 1);
  // Keeps the result within the section: a line before its start gives the top, one past its span
  // the bottom.
  const int64_t step = std::clamp<int64_t>(line - first, 0, span);
  return start + estimatedSectionHeight(section, fontSize, mediaMaxHeight) *
                     static_cast<double>(step) / static_cast<double>(span);
}

}  // namespace kestrow::rendered
