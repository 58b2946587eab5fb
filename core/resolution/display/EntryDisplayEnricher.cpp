#include "core/resolution/display/EntryDisplayEnricher.h"

#include <algorithm>
#include <array>
#include <cstring>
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

namespace {

// Assigned rather than made anew, so that the names reuse the storage of earlier items'.
void assignName(std::optional<kf::Text>& kept, const kf::Text* name) {
  if (name != nullptr) {
    kept = *name;
  } else {
    kept.reset();
  }
}

// Whether `owner` holds `content`'s text: the very units, or an equal copy (a tree's entry holds
// the box its item keeps of its text, and the owner is the item's content), compared as bytes
// (which the library compares many at a time, where the text comparison steps unit by unit).
bool holdsText(const kf::Text& owner, kf::TextView content) {
  if (owner.size() != content.size()) return false;
  return content.empty() || owner.data() == content.data() ||
         std::memcmp(owner.data(), content.data(), content.size() * sizeof(char16_t)) == 0;
}

void fillScope(ItemScope& scope, const MemoisedDisplayPass::PreparedItem& item) {
  scope.itemType = item.type;
  scope.lineNumber = item.line;
  assignName(scope.sectionHeading, item.sectionHeading);
  assignName(scope.blockName, item.blockName);
}

}  // namespace

bool MemoisedDisplayPass::keepsScopeOf(const PreparedItem& item) const {
  return item.sequence + scopes_.size() >= nextSequence_;
}

const ItemScope& MemoisedDisplayPass::scopeOf(const PreparedItem& item) {
  // Only a program within the mask words fills an item's scope when it is prepared.
  const bool filled = program_.prepared && program_.prepared->size() <= maxPreparedDirectives;
  if (filled && keepsScopeOf(item)) return scopes_[item.sequence % scopes_.size()];
  fillScope(scope_, item);
  return scope_;
}

std::span<const uint64_t> MemoisedDisplayPass::reachingOf(const PreparedItem& item) {
  return item.largeReaching.empty() ? std::span<const uint64_t>(item.smallReaching)
                                    : item.largeReaching;
}

bool clausePrefilterHolds() { return ResolutionCore::searchFoldPrefilterHolds(); }

kf::BoxedOptional<kf::Text> MemoisedDisplayPass::displayFor(
    ItemType type, int64_t line, kf::TextView content, const kf::Text* sectionHeading,
    const kf::Text* blockName, bool compositeBlockInner,
    const ResolutionDisplayMemo::OwnedText& contentOwner) {
  return displayOf(prepare(type, line, content, sectionHeading, blockName, compositeBlockInner),
                   contentOwner);
}

MemoisedDisplayPass::PreparedItem MemoisedDisplayPass::prepare(ItemType type, int64_t line,
                                                               kf::TextView content,
                                                               const kf::Text* sectionHeading,
                                                               const kf::Text* blockName,
                                                               bool compositeBlockInner) {
  PreparedItem item{.type = type,
                    .line = line,
                    .content = content,
                    .sectionHeading = sectionHeading,
                    .blockName = blockName,
                    .sequence = nextSequence_++};
  if (!isEligible(type, content, compositeBlockInner)) return item;
  // A program without a prepared form bypasses the memo: the engine decides item by item.
  if (!program_.prepared) {
    item.reached = true;
    return item;
  }
  if (program_.prepared->size() <= maxPreparedDirectives) {
    ItemScope& scope = scopes_[item.sequence % scopes_.size()];
    fillScope(scope, item);
    const auto selection = Program::appliedFingerprint(*program_.prepared, scope);
    if (!selection) return item;
    item.appliedToken = appliedProgramToken(*selection);
    item.smallReaching = {selection->mask.first, selection->mask.second};
  } else {
    if (!largeSubsets_) largeSubsets_.emplace(program_, memo_);
    const LargeProgramSubsets::Subset subset =
        largeSubsets_->subsetOf(type, line, sectionHeading, blockName);
    if (!subset.token) return item;
    item.appliedToken = *subset.token;
    item.largeReaching = subset.words;  // held by `largeSubsets_`
  }
  // An item no reaching directive's term can touch keeps its own text: it is neither looked up
  // nor kept in the memo, where most plain items of a long note would each hold an entry.
  if (program_.termIndex != nullptr &&
      search::FindReplaceEngine::findsNothing(content, type, program_.directives, settings_,
                                              *program_.termIndex, reachingOf(item))) {
    return item;
  }
  item.reached = true;
  item.hash = ResolutionDisplayMemo::hashOf({.content = content,
                                             .itemType = type,
                                             .appliedProgramToken = item.appliedToken,
                                             .configToken = configToken()});
  memo_.prefetchSlot(item.hash);
  return item;
}

kf::BoxedOptional<kf::Text> MemoisedDisplayPass::sharedDisplay(
    kf::BoxedOptional<kf::Text> display) {
  if (!display) return display;
  if (const auto made = displays_.find(*display); made != displays_.end()) return made->second;
  // The key reads the text the box keeps.
  displays_.emplace(kf::TextView(*display), display);
  return display;
}

kf::BoxedOptional<kf::Text> MemoisedDisplayPass::displayOf(
    const PreparedItem& item, const ResolutionDisplayMemo::OwnedText& contentOwner) {
  if (!item.reached) return std::nullopt;
  const kf::TextView content = item.content;
  if (!program_.prepared) return programDisplay(content, scopeOf(item), program_, settings_);

  const ResolutionDisplayMemo::KeyView key{.content = content,
                                           .itemType = item.type,
                                           .appliedProgramToken = item.appliedToken,
                                           .configToken = configToken()};
  if (auto display = memo_.lookupShared(key, item.hash)) return std::move(*display);
  // Computed outside the memo's lock: another thread may store the same key meanwhile, and the
  // later store wins with an equal value. The directives that reach the item, as the key names
  // them, are read from the item instead of tested against the scope one by one.
  kf::BoxedOptional<kf::Text> display = sharedDisplay(programDisplay(
      content, scopeOf(item), program_, settings_, reachingOf(item), &derivations_, &tails_));
  if (!contentOwner.empty() && holdsText(contentOwner.text(), content)) {
    memo_.storeShared(
        ResolutionDisplayMemo::SharedKey{.content = contentOwner,
                                         .itemType = item.type,
                                         .appliedProgramToken = key.appliedProgramToken,
                                         .configToken = key.configToken},
        display, item.hash);
    return display;
  }
  memo_.storeShared(ResolutionDisplayMemo::Key{.content = kf::Text(content),
                                               .itemType = item.type,
                                               .appliedProgramToken = key.appliedProgramToken,
                                               .configToken = key.configToken},
                    display, item.hash);
  return display;
}

}  // namespace kestrow::resolution::ResolutionEntryDisplayEnricher
