#include "core/resolution/display/EntryDisplayEnricher.h"

#include <algorithm>
#include <array>
#include <functional>
#include <limits>
#include <span>
#include <variant>

#include "core/markup/PrefixMapping.h"
#include "core/resolution/run/RunHelpers.h"
#include "core/search/FindReplaceEngine.h"
#include "core/search/FindTermIndex.h"
#include "platform/base/CaseFold.h"

namespace kestrow::resolution::ResolutionEntryDisplayEnricher {

using markup::FindDirective;
using markup::ItemType;
using search::FindReplaceEngine::EngineSettings;
using search::FindReplaceEngine::ItemScope;

namespace {

std::optional<kf::Text> resolvedDisplay(kf::TextView content, const ItemScope& scope,
                                        const std::vector<FindDirective>& directives,
                                        const EngineSettings& settings) {
  auto resolution = search::FindReplaceEngine::resolveItem(content, scope, directives, settings);
  if (resolution.matchedDirectiveLines.empty()) return std::nullopt;
  return std::move(resolution.displayText);
}

// The same answer as `resolvedDisplay` over the whole program, looking only at the directives
// whose term can occur in the item (see the indexed `resolveItem`). Nothing reaches the item
// when none of them applies, so this also serves an item no directive reaches.
// With `reaching` (bit by directive position, see the engine's `resolveItem`) the directives
// that reach the item are read from it rather than tested against the scope one by one, the
// derivations go through `derivations` when it is given (made for `settings`), and the tails of
// the program through `tails` (made for the program's directives and `settings`).
std::optional<kf::Text> programDisplay(
    kf::TextView content, const ItemScope& scope, const Program& program,
    const EngineSettings& settings, std::span<const uint64_t> reaching = {},
    search::FindReplaceEngine::DisplayDerivationCache* derivations = nullptr,
    search::FindReplaceEngine::RewriteTailCache* tails = nullptr) {
  if (program.termIndex == nullptr) {
    return computeDisplay(content, scope, program.directives, settings);
  }
  if (!reaching.empty()) {
    return search::FindReplaceEngine::resolveItemDisplay(content, scope, program.directives,
                                                         settings, *program.termIndex, reaching,
                                                         derivations, tails);
  }
  auto resolution = search::FindReplaceEngine::resolveItem(content, scope, program.directives,
                                                           settings, *program.termIndex);
  if (resolution.matchedDirectiveLines.empty()) return std::nullopt;
  return std::move(resolution.displayText);
}

}  // namespace

bool isEligible(ItemType type, kf::TextView content, bool compositeBlockInner) {
  if (compositeBlockInner) return false;
  switch (type) {
    case ItemType::completion:
    case ItemType::removal:
    case ItemType::move:
    case ItemType::writeTo:
    case ItemType::comment:
    case ItemType::find:
    case ItemType::metadata:
    case ItemType::plainText:
      return false;
    case ItemType::heading:
    case ItemType::horizontalRule:
      return !content.empty();
    default:
      return true;
  }
}

ItemScope itemScope(ItemType type, int64_t line, std::optional<kf::Text> sectionHeading,
                    std::optional<kf::Text> blockName) {
  return {.itemType = type,
          .lineNumber = line,
          .sectionHeading = std::move(sectionHeading),
          .blockName = std::move(blockName)};
}

std::optional<kf::Text> computeDisplay(kf::TextView content, const ItemScope& scope,
                                       const std::vector<FindDirective>& directives,
                                       const EngineSettings& settings) {
  // The engine is only worth running when some directive reaches the item at all.
  const bool reached = std::any_of(directives.begin(), directives.end(), [&](const auto& d) {
    return search::FindReplaceEngine::directiveApplies(d, scope);
  });
  if (!reached) return std::nullopt;
  return resolvedDisplay(content, scope, directives, settings);
}

MemoisedDisplayPass::MemoisedDisplayPass(const Program& program,
                                         const markup::PrefixMapping& prefixMapping,
                                         bool inlineFormattingDisabled, ResolutionDisplayMemo& memo)
    : program_(program),
      memo_(memo),
      settings_(EngineSettings::engineBuilt(prefixMapping, inlineFormattingDisabled)) {}

std::size_t MemoisedDisplayPass::MaskHash::operator()(const AppliedMask& mask) const {
  const std::size_t first = std::hash<uint64_t>{}(mask.first);
  return first ^
         (std::hash<uint64_t>{}(mask.second) + 0x9e3779b97f4a7c15ULL + (first << 6) + (first >> 2));
}

uint64_t MemoisedDisplayPass::configToken() {
  if (!configToken_) {
    configToken_ = memo_.configToken(settings_.prefixMapping, settings_.inlineFormattingDisabled);
  }
  return *configToken_;
}

uint64_t MemoisedDisplayPass::appliedProgramToken(const AppliedSelection& selection) {
  if (firstToken_ && firstToken_->first == selection.mask) return firstToken_->second;
  if (const auto found = otherTokens_.find(selection.mask); found != otherTokens_.end()) {
    return found->second;
  }
  const uint64_t token =
      memo_.appliedProgramToken(selection.fingerprint, selection.mask, *program_.prepared);
  if (!firstToken_) {
    firstToken_.emplace(selection.mask, token);
  } else {
    otherTokens_.emplace(selection.mask, token);
  }
  return token;
}

std::size_t MemoisedDisplayPass::ScopeKeyHash::operator()(const ScopeKey& key) const {
  std::size_t hash = std::hash<std::size_t>{}(key.linesAtOrAbove);
  const auto mix = [&hash](std::size_t value) {
    hash ^= value + 0x9e3779b97f4a7c15ULL + (hash << 6) + (hash >> 2);
  };
  mix(static_cast<std::size_t>(key.type));
  mix(std::hash<const void*>{}(key.headingMask));
  mix(std::hash<const void*>{}(key.blockMask));
  return hash;
}

std::optional<uint64_t> MemoisedDisplayPass::largeSubsetToken(
    ItemType type, int64_t line, const kf::Text* sectionHeading,
    const std::optional<kf::Text>& blockName) {
  const std::vector<PreparedDirective>& prepared = *program_.prepared;
  if (!largeProgramToken_) {
    largeProgramToken_ = memo_.largeProgramToken(prepared);
    const bool prefilterHolds = clausePrefilterHolds();
    if (program_.largeLayout && program_.largeLayout->prefilter == prefilterHolds) {
      layout_ = program_.largeLayout.get();
    } else {
      layout_ = &ownLayout_.emplace(LargeProgramLayout::of(prepared, prefilterHolds));
    }
  }
  const std::vector<int64_t>& sortedDirectiveLines = layout_->sortedDirectiveLines;
  // `directiveApplies` reads the item's line only through "above the directive's line", its
  // heading and block only through a directive's clause: items alike in these see one subset.
  const std::size_t linesAtOrAbove = directiveLinesAtOrAbove(sortedDirectiveLines, line);
  const kf::Text* heading = layout_->readsSectionHeading ? sectionHeading : nullptr;
  const kf::Text* block = layout_->readsBlockName && blockName ? &*blockName : nullptr;
  const auto sameName = [](const std::optional<kf::Text>& kept, const kf::Text* name) {
    return kept ? name != nullptr && *kept == *name : name == nullptr;
  };
  const auto copyOf = [](const kf::Text* name) {
    return name != nullptr ? std::optional<kf::Text>(*name) : std::nullopt;
  };
  const auto recentToken = [&]() -> std::optional<std::optional<uint64_t>> {
    for (const auto& [recentType, token] : recentScope_->tokens) {
      if (recentType == type) return token;
    }
    return std::nullopt;
  };
  const bool sameNames = recentScope_ && sameName(recentScope_->sectionHeading, heading) &&
                         sameName(recentScope_->blockName, block);
  if (sameNames && recentScope_->linesAtOrAbove == linesAtOrAbove) {
    if (const auto token = recentToken()) return *token;
  } else {
    // Without a clause that reads it, a name decides nothing: every item shares the one mask.
    const MaskWords* headingMask =
        sameNames ? recentScope_->headingMask
                  : &clauseMask(layout_->headingClauses, headingMasks_, heading, true);
    const MaskWords* blockMask =
        sameNames ? recentScope_->blockMask
                  : &clauseMask(layout_->blockClauses, blockMasks_, block, false);
    if (recentScope_ && recentScope_->linesAtOrAbove == linesAtOrAbove &&
        recentScope_->headingMask == headingMask && recentScope_->blockMask == blockMask) {
      // Other names with the same masks: the same subsets, so the tokens found so far stay.
      recentScope_->sectionHeading = copyOf(heading);
      recentScope_->blockName = copyOf(block);
      if (const auto token = recentToken()) return *token;
    } else {
      recentScope_.emplace(RecentScope{.linesAtOrAbove = linesAtOrAbove,
                                       .sectionHeading = copyOf(heading),
                                       .blockName = copyOf(block),
                                       .headingMask = headingMask,
                                       .blockMask = blockMask});
    }
  }
  const MaskWords& headingMask = *recentScope_->headingMask;
  const MaskWords& blockMask = *recentScope_->blockMask;
  const ScopeKey key{.linesAtOrAbove = linesAtOrAbove,
                     .type = type,
                     .headingMask = &headingMask,
                     .blockMask = &blockMask};
  if (const auto found = largeSubsetTokens_.find(key); found != largeSubsetTokens_.end()) {
    recentScope_->tokens.emplace_back(type, found->second);
    return found->second;
  }
  // Each part of the test is asked of the engine itself, with a directive that keeps only that
  // part's fields (a placeholder term, its line past every item where the line is not the
  // part), so the parts together answer exactly as `directiveApplies` does.
  constexpr int64_t pastEveryLine = std::numeric_limits<int64_t>::max();
  using search::FindReplaceEngine::directiveApplies;
  auto lineMask = lineMasks_.find(linesAtOrAbove);
  if (lineMask == lineMasks_.end()) {
    // One probe for the whole program, its line set per directive.
    FindDirective probe{.searchTerm = u"x"};
    const ItemScope at{.lineNumber = line};
    lineMask = lineMasks_
                   .emplace(linesAtOrAbove, partMask([&](const FindDirective& d) {
                              probe.lineNumber = d.lineNumber;
                              return directiveApplies(probe, at);
                            }))
                   .first;
  }
  const int typeKey = 1 + static_cast<int>(type);
  auto typeMask = typeMasks_.find(typeKey);
  if (typeMask == typeMasks_.end()) {
    typeMask = typeMasks_
                   .emplace(typeKey, partMask([&](const FindDirective& d) {
                              return directiveApplies({.searchTerm = d.searchTerm,
                                                       .targetType = d.targetType,
                                                       .lineNumber = pastEveryLine,
                                                       .locationType = d.locationType},
                                                      {.itemType = type});
                            }))
                   .first;
  }
  const MaskWords words = subsetWords(lineMask->second, typeMask->second, headingMask, blockMask);
  const bool any = std::any_of(words.begin(), words.end(), [](uint64_t word) { return word != 0; });
  std::optional<uint64_t> token;
  if (any) token = memo_.largeSubsetToken(*largeProgramToken_, words);
  largeSubsetTokens_.emplace(key, token);
  recentScope_->tokens.emplace_back(type, token);
  return token;
}

MemoisedDisplayPass::MaskWords MemoisedDisplayPass::subsetWords(const MaskWords& lineMask,
                                                                const MaskWords& typeMask,
                                                                const MaskWords& headingMask,
                                                                const MaskWords& blockMask) {
  MaskWords words(lineMask.size(), 0);
  for (std::size_t w = 0; w < words.size(); ++w) {
    words[w] = lineMask[w] & typeMask[w] & headingMask[w] & blockMask[w];
  }
  return words;
}

MemoisedDisplayPass::MaskWords MemoisedDisplayPass::recentSubsetWords(ItemType type) const {
  // The item's subset was worked out (or found) under `recentScope_` by `largeSubsetToken`,
  // which made the line and type parts of every key it met.
  return subsetWords(lineMasks_.at(recentScope_->linesAtOrAbove),
                     typeMasks_.at(1 + static_cast<int>(type)), *recentScope_->headingMask,
                     *recentScope_->blockMask);
}

std::size_t MemoisedDisplayPass::directiveLinesAtOrAbove(const std::vector<int64_t>& sortedLines,
                                                         int64_t line) {
  // A pass asks in line order: the count goes on from the last item's, so that the pass reads
  // the directive lines once rather than bisecting them for every item.
  if (!lastLineCount_ || line < lastLineCount_->first) {
    lastLineCount_.emplace(
        line, std::size_t(std::upper_bound(sortedLines.begin(), sortedLines.end(), line) -
                          sortedLines.begin()));
    return lastLineCount_->second;
  }
  std::size_t count = lastLineCount_->second;
  while (count < sortedLines.size() && sortedLines[count] <= line) ++count;
  lastLineCount_.emplace(line, count);
  return count;
}

bool clausePrefilterHolds() { return ResolutionCore::searchFoldPrefilterHolds(); }

const MemoisedDisplayPass::MaskWords& MemoisedDisplayPass::clauseMask(
    const LargeProgramLayout::ClauseGroups& clauses, ClauseMasks& masks, const kf::Text* name,
    bool heading) {
  if (!name && masks.absentMask) return *masks.absentMask;
  if (name) {
    if (const auto found = masks.masks.find(*name); found != masks.masks.end()) {
      return *found->second;
    }
  }
  // Each distinct clause is asked of the engine itself, with a directive that keeps only that
  // clause (a placeholder term, its line past every item), as `directiveApplies` would ask it of
  // every directive holding the clause. A directive without the clause is admitted by any name.
  MaskWords mask = clauses.unclaused;
  const auto admit = [&](const LargeProgramLayout::ClauseGroups::Group& group) {
    FindDirective only{.searchTerm = u"x", .lineNumber = std::numeric_limits<int64_t>::max()};
    ItemScope at{};
    if (heading) {
      only.locationHeading = group.clause;
      if (name) at.sectionHeading = *name;
    } else {
      only.locationBlockName = group.clause;
      if (name) at.blockName = *name;
    }
    if (!search::FindReplaceEngine::directiveApplies(only, at)) return;
    for (std::size_t w = 0; w < mask.size(); ++w) mask[w] |= group.members[w];
  };
  if (name && clauses.index) {
    // A clause the index leaves out cannot be contained in the name.
    for (const uint32_t position : clauses.index->candidates(*name))
      admit(clauses.groups[position]);
  } else {
    for (const auto& group : clauses.groups) admit(group);
  }
  const MaskWords* distinct = &*distinctClauseMasks_.insert(std::move(mask)).first;
  if (!name) return *(masks.absentMask = distinct);
  return *masks.masks.emplace(*name, distinct).first->second;
}

MemoisedDisplayPass::MaskWords MemoisedDisplayPass::partMask(
    const std::function<bool(const FindDirective&)>& applies) const {
  const std::vector<PreparedDirective>& prepared = *program_.prepared;
  MaskWords words((prepared.size() + 63) / 64, 0);
  for (std::size_t i = 0; i < prepared.size(); ++i) {
    if (applies(prepared[i].directive)) words[i / 64] |= uint64_t{1} << (i % 64);
  }
  return words;
}

BoxedOptional<kf::Text> MemoisedDisplayPass::displayFor(
    ItemType type, int64_t line, kf::TextView content, const kf::Text* sectionHeading,
    const std::optional<kf::Text>& blockName, bool compositeBlockInner,
    const ResolutionDisplayMemo::SharedText& contentOwner) {
  if (!isEligible(type, content, compositeBlockInner)) return std::nullopt;
  // The scope owns copies of the names: it is made only where the engine needs it.
  const auto scopeOf = [&] {
    return itemScope(type, line,
                     sectionHeading ? std::optional<kf::Text>(*sectionHeading) : std::nullopt,
                     blockName);
  };
  if (!program_.prepared) return programDisplay(content, scopeOf(), program_, settings_);

  std::optional<ItemScope> scope;
  uint64_t appliedToken = 0;
  // The directives that reach the item, as the memo key names them: on a miss the engine reads
  // them from here instead of testing each directive its index names against the scope.
  std::array<uint64_t, 2> smallReaching{};
  const bool small = program_.prepared->size() <= maxPreparedDirectives;
  if (small) {
    scope = scopeOf();
    const auto selection = Program::appliedFingerprint(*program_.prepared, *scope);
    if (!selection) return std::nullopt;
    appliedToken = appliedProgramToken(*selection);
    smallReaching = {selection->mask.first, selection->mask.second};
  } else {
    const auto token = largeSubsetToken(type, line, sectionHeading, blockName);
    if (!token) return std::nullopt;
    appliedToken = *token;
  }
  const ResolutionDisplayMemo::KeyView key{.content = content,
                                           .itemType = type,
                                           .appliedProgramToken = appliedToken,
                                           .configToken = configToken()};
  if (auto display = memo_.lookupShared(key)) return std::move(*display);
  // Computed outside the memo's lock: another thread may store the same key meanwhile, and the
  // later store wins with an equal value.
  if (!scope) scope = scopeOf();
  MaskWords largeReaching;
  if (!small) largeReaching = recentSubsetWords(type);
  const std::span<const uint64_t> reaching =
      small ? std::span<const uint64_t>(smallReaching) : std::span<const uint64_t>(largeReaching);
  BoxedOptional<kf::Text> display =
      programDisplay(content, *scope, program_, settings_, reaching, &derivations_, &tails_);
  if (contentOwner != nullptr && *contentOwner == content) {
    memo_.storeShared(
        ResolutionDisplayMemo::SharedKey{.content = contentOwner,
                                         .itemType = type,
                                         .appliedProgramToken = key.appliedProgramToken,
                                         .configToken = key.configToken},
        display);
    return display;
  }
  memo_.storeShared({.content = kf::Text(content),
                     .itemType = type,
                     .appliedProgramToken = key.appliedProgramToken,
                     .configToken = key.configToken},
                    display);
  return display;
}

}  // namespace kestrow::resolution::ResolutionEntryDisplayEnricher
