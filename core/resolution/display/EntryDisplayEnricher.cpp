#include "core/resolution/display/EntryDisplayEnricher.h"

#include <algorithm>
#include <array>
#include <functional>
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

const ItemScope& MemoisedDisplayPass::fillScope(ItemType type, int64_t line,
                                                const kf::Text* sectionHeading,
                                                const std::optional<kf::Text>& blockName) {
  // Assigned rather than made anew, so that the names reuse the storage of earlier items'.
  scope_.itemType = type;
  scope_.lineNumber = line;
  if (sectionHeading != nullptr) {
    scope_.sectionHeading = *sectionHeading;
  } else {
    scope_.sectionHeading.reset();
  }
  scope_.blockName = blockName;
  return scope_;
}

bool clausePrefilterHolds() { return ResolutionCore::searchFoldPrefilterHolds(); }

BoxedOptional<kf::Text> MemoisedDisplayPass::displayFor(
    ItemType type, int64_t line, kf::TextView content, const kf::Text* sectionHeading,
    const std::optional<kf::Text>& blockName, bool compositeBlockInner,
    const ResolutionDisplayMemo::SharedText& contentOwner) {
  if (!isEligible(type, content, compositeBlockInner)) return std::nullopt;
  // The scope holds copies of the names: it is filled only where the engine needs it.
  const auto scopeOf = [&]() -> const ItemScope& {
    return fillScope(type, line, sectionHeading, blockName);
  };
  if (!program_.prepared) return programDisplay(content, scopeOf(), program_, settings_);

  const ItemScope* scope = nullptr;
  uint64_t appliedToken = 0;
  // The directives that reach the item, as the memo key names them: on a miss the engine reads
  // them from here instead of testing each directive its index names against the scope.
  std::array<uint64_t, 2> smallReaching{};
  std::span<const uint64_t> reaching;
  const bool small = program_.prepared->size() <= maxPreparedDirectives;
  if (small) {
    scope = &scopeOf();
    const auto selection = Program::appliedFingerprint(*program_.prepared, *scope);
    if (!selection) return std::nullopt;
    appliedToken = appliedProgramToken(*selection);
    smallReaching = {selection->mask.first, selection->mask.second};
    reaching = smallReaching;
  } else {
    if (!largeSubsets_) largeSubsets_.emplace(program_, memo_);
    const LargeProgramSubsets::Subset subset =
        largeSubsets_->subsetOf(type, line, sectionHeading, blockName ? &*blockName : nullptr);
    if (!subset.token) return std::nullopt;
    appliedToken = *subset.token;
    reaching = subset.words;  // held by `largeSubsets_`
  }
  const ResolutionDisplayMemo::KeyView key{.content = content,
                                           .itemType = type,
                                           .appliedProgramToken = appliedToken,
                                           .configToken = configToken()};
  if (auto display = memo_.lookupShared(key)) return std::move(*display);
  // Computed outside the memo's lock: another thread may store the same key meanwhile, and the
  // later store wins with an equal value.
  if (scope == nullptr) scope = &scopeOf();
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
