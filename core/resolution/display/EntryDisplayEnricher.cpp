#include "core/resolution/display/EntryDisplayEnricher.h"

#include <algorithm>
#include <functional>
#include <variant>

#include "core/markup/PrefixMapping.h"
#include "core/search/FindReplaceEngine.h"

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

std::optional<kf::Text> MemoisedDisplayPass::displayFor(
    ItemType type, int64_t line, kf::TextView content,
    const std::optional<kf::Text>& sectionHeading, const std::optional<kf::Text>& blockName,
    bool compositeBlockInner) {
  if (!isEligible(type, content, compositeBlockInner)) return std::nullopt;
  const ItemScope scope = itemScope(type, line, sectionHeading, blockName);
  if (!program_.prepared) return computeDisplay(content, scope, program_.directives, settings_);

  const auto selection = Program::appliedFingerprint(*program_.prepared, scope);
  if (!selection) return std::nullopt;
  const ResolutionDisplayMemo::KeyView key{.content = content,
                                           .itemType = type,
                                           .appliedProgramToken = appliedProgramToken(*selection),
                                           .configToken = configToken()};
  if (auto value = memo_.lookup(key)) {
    auto* display = std::get_if<ResolutionDisplayMemo::Display>(&*value);
    if (display == nullptr) return std::nullopt;
    return std::move(display->text);
  }
  // Computed outside the memo's lock: another thread may store the same key meanwhile, and the
  // later store wins with an equal value.
  auto display = resolvedDisplay(content, scope, program_.directives, settings_);
  ResolutionDisplayMemo::Value value = ResolutionDisplayMemo::NoMatch{};
  if (display) value = ResolutionDisplayMemo::Display{.text = *display};
  memo_.store({.content = kf::Text(content),
               .itemType = type,
               .appliedProgramToken = key.appliedProgramToken,
               .configToken = key.configToken},
              std::move(value));
  return display;
}

}  // namespace kestrow::resolution::ResolutionEntryDisplayEnricher
