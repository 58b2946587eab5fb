#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "core/markup/Tokenizer.h"
#include "core/resolution/values/Candidate.h"
#include "core/resolution/values/ResolutionEntry.h"

namespace kestrow::resolution::testing {

using Entry = ResolutionEntry<int>;

// An item whose id is its line, which keeps expectations readable.
inline Entry item(int64_t line, markup::ItemType type, kf::Text content,
                  std::optional<kf::Text> displayContent = std::nullopt) {
  Entry entry{.id = static_cast<int>(line),
              .line = entryLine(line),
              .type = type,
              .content = std::move(content)};
  entry.setDisplayContent(std::move(displayContent));
  return entry;
}

inline Entry task(int64_t line, kf::Text content,
                  std::optional<kf::Text> displayContent = std::nullopt) {
  return item(line, markup::ItemType::task, std::move(content), std::move(displayContent));
}

inline Entry heading(int64_t line, kf::Text text) {
  return item(line, markup::ItemType::heading, std::move(text));
}

// A task inside the named block `block` of group `group`.
inline Entry blockTask(int64_t line, kf::Text content, kf::Text block, kf::Text group) {
  Entry entry = task(line, std::move(content));
  entry.setBlockName(std::move(block));
  entry.blockGroupId = std::move(group);
  return entry;
}

// The candidate of entries[index], its words folded from the text as written.
inline ResolutionCore::Candidate candidateOf(const std::vector<Entry>& entries, int64_t index) {
  const Entry& entry = entries[static_cast<size_t>(index)];
  std::optional<std::vector<kf::Text>> displayWords;
  if (entry.displayContent())
    displayWords = markup::Tokenizer::foldedWords(*entry.displayContent());
  return {.entryIndex = index,
          .words = markup::Tokenizer::foldedWords(entry.content),
          .displayWords = std::move(displayWords)};
}

// Every item candidate of the entries, per type, in entry order.
inline ResolutionCore::CandidatesByType poolOf(const std::vector<Entry>& entries) {
  ResolutionCore::CandidatesByType pool;
  for (size_t i = 0; i < entries.size(); ++i) {
    if (ResolutionCore::isItemCandidate(entries[i])) {
      pool[entries[i].type].push_back(candidateOf(entries, static_cast<int64_t>(i)));
    }
  }
  return pool;
}

}  // namespace kestrow::resolution::testing
