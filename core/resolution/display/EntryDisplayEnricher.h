#pragma once

#include <algorithm>
#include <array>
#include <cassert>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <unordered_map>
#include <utility>
#include <vector>

#include "core/markup/FindDirective.h"
#include "core/markup/ItemType.h"
#include "core/resolution/display/DisplayEnricherProgram.h"
#include "core/resolution/display/LargeProgramSubsets.h"
#include "core/resolution/display/ResolutionDisplayMemo.h"
#include "core/resolution/values/ResolutionEntry.h"
#include "core/resolution/values/ResolutionIdentity.h"
#include "core/search/DisplayDerivationCache.h"
#include "core/search/FindReplaceModel.h"
#include "core/search/RewriteTailCache.h"
#include "platform/base/BoxedOptional.h"
#include "platform/base/Text.h"

namespace kestrow::markup {
class PrefixMapping;
}  // namespace kestrow::markup

namespace kestrow::search {
class FindTermIndex;
}  // namespace kestrow::search

// Gives resolution entries the display content that the note's replacing find directives make
// of them. Only `displayContent` is ever written, and only when the engine matched something:
// an entry the directives leave alone keeps whatever it had.
namespace kestrow::resolution::ResolutionEntryDisplayEnricher {

// Line -> text of the heading of the section holding that line; lines in no section are absent.
using SectionHeadings = std::unordered_map<int64_t, kf::Text>;

// Whether find directives may change how an item of this kind is shown. Directive lines,
// comments, metadata and plain paragraphs never are; neither is an empty heading or rule, nor an
// inner line of a composite block (its block is shown as one).
[[nodiscard]] bool isEligible(markup::ItemType type, kf::TextView content,
                              bool compositeBlockInner);

// What a find directive is tested against for an item on `line`.
[[nodiscard]] search::FindReplaceEngine::ItemScope itemScope(markup::ItemType type, int64_t line,
                                                             std::optional<kf::Text> sectionHeading,
                                                             std::optional<kf::Text> blockName);

// The display text `directives` give one eligible item, computed by the engine without the memo:
// nothing when no directive reaches the item or none matched in it.
[[nodiscard]] std::optional<kf::Text> computeDisplay(
    kf::TextView content, const search::FindReplaceEngine::ItemScope& scope,
    const std::vector<markup::FindDirective>& directives,
    const search::FindReplaceEngine::EngineSettings& settings);

// One display pass over the items of one note, through a memo. Items with the same content, type
// and applicable directives are computed once per configuration, in any note, on any thread.
// A program without a prepared form (only one made by hand) bypasses the memo and is computed
// item by item. Borrows `program` and `memo` for its lifetime; one thread at a time.
class MemoisedDisplayPass {
 public:
  MemoisedDisplayPass(const Program& program, const markup::PrefixMapping& prefixMapping,
                      bool inlineFormattingDisabled, ResolutionDisplayMemo& memo);

  // The display content of one item, or nothing when it is not eligible, no directive reaches
  // it or the engine matched nothing. `sectionHeading` and `blockName` are null for an item in
  // no section or no named block. The text is shared with the memo rather than copied from it.
  // `contentOwner`, when it holds `content`'s very text, is what a new memo entry keeps as its
  // key instead of a copy (it may be empty, or hold another text: the content is copied then).
  [[nodiscard]] kf::BoxedOptional<kf::Text> displayFor(
      markup::ItemType type, int64_t line, kf::TextView content, const kf::Text* sectionHeading,
      const kf::Text* blockName, bool compositeBlockInner,
      const ResolutionDisplayMemo::OwnedText& contentOwner = {});

  // An item with its memo key worked out (see `prepare`).
  struct PreparedItem {
    markup::ItemType type{};
    int64_t line = 0;
    kf::TextView content;
    const kf::Text* sectionHeading = nullptr;
    const kf::Text* blockName = nullptr;
    // Whether the item may have a display at all: eligible, and some directive reaches it (as
    // far as a prepared program tells; a program without one is asked item by item).
    bool reached = false;
    uint64_t appliedToken = 0;
    std::size_t hash = 0;  // of the memo key
    // The directives that reach the item, by position: in `smallReaching` for a program within
    // the mask words, else in words held by the pass.
    std::array<uint64_t, 2> smallReaching{};
    std::span<const uint64_t> largeReaching;
    // The prepare call it came from, naming the scope kept for it (see `scopes_`).
    std::size_t sequence = 0;
  };
  // `displayFor` in two steps: `prepare` works out the item's memo key and asks for the key's
  // memo slot, `displayOf` looks it up and computes the display on a miss. A pass over a long
  // note prepares each item a few items before it asks its display, so that the slot has come
  // into the cache meanwhile. The item borrows `content` and the names until `displayOf`.
  [[nodiscard]] PreparedItem prepare(markup::ItemType type, int64_t line, kf::TextView content,
                                     const kf::Text* sectionHeading, const kf::Text* blockName,
                                     bool compositeBlockInner);
  [[nodiscard]] kf::BoxedOptional<kf::Text> displayOf(
      const PreparedItem& item, const ResolutionDisplayMemo::OwnedText& contentOwner = {});

 private:
  struct MaskHash {
    std::size_t operator()(const AppliedMask& mask) const;
  };

  // Within one program a mask names exactly one directive list, so its token can be cached for
  // the pass; the first mask is kept apart because most notes have only one.
  uint64_t appliedProgramToken(const AppliedSelection& selection);
  uint64_t configToken();

  const Program& program_;
  ResolutionDisplayMemo& memo_;
  search::FindReplaceEngine::EngineSettings settings_;
  // The display derivations of the pass's memo misses: items of a note pass through many of
  // the same sources on their way through the directives' rewrites.
  search::FindReplaceEngine::DisplayDerivationCache derivations_{settings_};
  // The tails of the program's directive list that the pass's memo misses resolved: items of a
  // note pass through the same states on their way down the directives.
  search::FindReplaceEngine::RewriteTailCache tails_{program_.directives, settings_};
  std::optional<uint64_t> configToken_;
  std::optional<std::pair<AppliedMask, uint64_t>> firstToken_;
  std::unordered_map<AppliedMask, uint64_t, MaskHash> otherTokens_;
  // For a program longer than the mask words, set up on its first item.
  std::optional<LargeProgramSubsets> largeSubsets_;
  // The displays the pass's memo misses came to, by their text: the items of a long note repeat
  // lines under other headings and programs, and each such miss that comes to an equal display
  // shares the box of the first, which the memo and the entries then hold once.
  std::unordered_map<kf::TextView, kf::BoxedOptional<kf::Text>> displays_;
  // `display`, or the box of an equal display this pass made before.
  [[nodiscard]] kf::BoxedOptional<kf::Text> sharedDisplay(kf::BoxedOptional<kf::Text> display);
  // The scopes of the last items prepared, by sequence: a program within the mask words needs
  // an item's scope to work out its key, and the engine needs it again on a miss. An item
  // prepared longer ago than the ring reaches has its scope filled anew in `scope_`.
  std::array<search::FindReplaceEngine::ItemScope, 4> scopes_;
  search::FindReplaceEngine::ItemScope scope_;
  std::size_t nextSequence_ = 0;
  // The directives that reach `item`, by position, as its key names them.
  [[nodiscard]] static std::span<const uint64_t> reachingOf(const PreparedItem& item);
  // Whether `scopes_` still holds the scope of `item` (filled when it was prepared).
  [[nodiscard]] bool keepsScopeOf(const PreparedItem& item) const;
  const search::FindReplaceEngine::ItemScope& scopeOf(const PreparedItem& item);
};

// Whether a clause's text can be found in a name only if its search-folded form occurs in the
// name's (see kf::searchFoldedForm): true under the default case folding, false in a locale
// whose folding differs (Turkic I and ı), where clause containment cannot be prefiltered.
[[nodiscard]] bool clausePrefilterHolds();

template <ResolutionIdentity ID>
[[nodiscard]] std::optional<kf::Text> sectionHeadingOf(const ResolutionEntry<ID>& entry,
                                                       const SectionHeadings& sectionHeadings) {
  const auto found = sectionHeadings.find(entry.line);
  if (found == sectionHeadings.end()) return std::nullopt;
  return found->second;
}

// The same heading, borrowed from `sectionHeadings`; null when the entry is in no section.
template <ResolutionIdentity ID>
[[nodiscard]] const kf::Text* sectionHeadingIn(const ResolutionEntry<ID>& entry,
                                               const SectionHeadings& sectionHeadings) {
  const auto found = sectionHeadings.find(entry.line);
  return found == sectionHeadings.end() ? nullptr : &found->second;
}

// Fills `displayContent` of every eligible entry that a directive reaches and the engine changes,
// running the engine directly with `settings` (no memo). `directives` in note order.
template <ResolutionIdentity ID>
void enrich(std::vector<ResolutionEntry<ID>>& entries,
            const std::vector<markup::FindDirective>& directives,
            const SectionHeadings& sectionHeadings,
            const search::FindReplaceEngine::EngineSettings& settings) {
  for (ResolutionEntry<ID>& entry : entries) {
    if (!isEligible(entry.type, entry.content, entry.compositeBlockInner)) continue;
    const auto scope = itemScope(entry.type, entry.line, sectionHeadingOf(entry, sectionHeadings),
                                 entry.blockName());
    if (auto display = computeDisplay(entry.content, scope, directives, settings)) {
      entry.setDisplayContent(std::move(*display));
    }
  }
}

namespace detail {

// The pass of `enrichWithMemo`, with `headingAt(i)` the section heading of entries[i] (null for
// none), asked only of entries a directive may rewrite.
template <ResolutionIdentity ID, class HeadingAt>
void enrichEachWithMemo(std::vector<ResolutionEntry<ID>>& entries, const Program& program,
                        HeadingAt&& headingAt, const markup::PrefixMapping& prefixMapping,
                        bool inlineFormattingDisabled, ResolutionDisplayMemo& memo,
                        std::span<const ResolutionDisplayMemo::OwnedText> contentOwners) {
  if (program.directives.empty() || entries.empty()) return;
  MemoisedDisplayPass pass(program, prefixMapping, inlineFormattingDisabled, memo);
  const bool owned = contentOwners.size() == entries.size();
  static const ResolutionDisplayMemo::OwnedText noOwner;
  // On a long note the texts lie far apart in memory and far outside the caches, and so do the
  // memo's slots. Each entry's content text and its owner's (which a miss compares with it, and
  // whose count the memo's new key takes) are asked for ahead: first their headers, then, once
  // those have arrived, the units. Once the units are in, the entry is prepared, which hashes its
  // key and asks for its slot, `keyAhead` entries before its display is asked.
  constexpr std::size_t keyAhead = 2;
  constexpr std::size_t ahead = 4;
  const auto prefetchTexts = [&](std::size_t at) {
    if (at + ahead < entries.size()) {
      __builtin_prefetch(&entries[at + ahead].content.text());
      if (owned) __builtin_prefetch(&contentOwners[at + ahead].text());
    }
    if (at + ahead / 2 < entries.size()) {
      __builtin_prefetch(entries[at + ahead / 2].content.data());
      if (owned) __builtin_prefetch(contentOwners[at + ahead / 2].data());
    }
  };
  // prepared[i % keyAhead] is entry i's, from when entry i - keyAhead was displayed; an entry no
  // directive may change is left unprepared (`reached` false), and needs no section heading.
  std::array<MemoisedDisplayPass::PreparedItem, keyAhead> prepared;
  const auto prepareAt = [&](std::size_t at) {
    MemoisedDisplayPass::PreparedItem& item = prepared[at % keyAhead];
    const ResolutionEntry<ID>& entry = entries[at];
    if (!isEligible(entry.type, entry.content, entry.compositeBlockInner)) {
      item.reached = false;
      return;
    }
    const auto& blockName = entry.blockName();
    item = pass.prepare(entry.type, entry.line, entry.content, headingAt(at),
                        blockName ? &*blockName : nullptr, entry.compositeBlockInner);
  };
  for (std::size_t i = 0; i < std::min(keyAhead, entries.size()); ++i) {
    prefetchTexts(i);
    prepareAt(i);
  }
  for (std::size_t i = 0; i < entries.size(); ++i) {
    prefetchTexts(i + keyAhead);
    const MemoisedDisplayPass::PreparedItem item = prepared[i % keyAhead];
    if (i + keyAhead < entries.size()) prepareAt(i + keyAhead);
    if (!item.reached) continue;
    auto display = pass.displayOf(item, owned ? contentOwners[i] : noOwner);
    if (display) entries[i].setDisplayContent(std::move(display));
  }
}

}  // namespace detail

// The same result as `enrich` with the display settings of a resolve (no typography, default
// renderers, the given mapping and switch), reached through `memo` when the program is prepared.
// `contentOwners`, when not empty, runs beside `entries`: the owner of each entry's content text
// (see MemoisedDisplayPass::displayFor), which the memo's new keys share.
template <ResolutionIdentity ID>
void enrichWithMemo(std::vector<ResolutionEntry<ID>>& entries, const Program& program,
                    const SectionHeadings& sectionHeadings,
                    const markup::PrefixMapping& prefixMapping, bool inlineFormattingDisabled,
                    ResolutionDisplayMemo& memo = ResolutionDisplayMemo::shared(),
                    std::span<const ResolutionDisplayMemo::OwnedText> contentOwners = {}) {
  const auto headingAt = [&](std::size_t i) {
    return sectionHeadingIn(entries[i], sectionHeadings);
  };
  detail::enrichEachWithMemo(entries, program, headingAt, prefixMapping, inlineFormattingDisabled,
                             memo, contentOwners);
}

// The same, with the section heading of each entry given beside it: `sectionHeadings[i]` is
// the heading of entries[i] (null for none), or the span is empty when no directive reads a
// heading.
template <ResolutionIdentity ID>
void enrichWithMemoByEntry(std::vector<ResolutionEntry<ID>>& entries, const Program& program,
                           std::span<const kf::Text* const> sectionHeadings,
                           const markup::PrefixMapping& prefixMapping,
                           bool inlineFormattingDisabled, ResolutionDisplayMemo& memo,
                           std::span<const ResolutionDisplayMemo::OwnedText> contentOwners) {
  assert((sectionHeadings.empty() || sectionHeadings.size() == entries.size()) &&
         "a heading beside each entry, or none at all");
  const auto headingAt = [&](std::size_t i) {
    return sectionHeadings.empty() ? nullptr : sectionHeadings[i];
  };
  detail::enrichEachWithMemo(entries, program, headingAt, prefixMapping, inlineFormattingDisabled,
                             memo, contentOwners);
}

// One entry, as `enrichWithMemo` would treat it: for an entry rebuilt after an edit, whose
// section heading the caller already knows.
template <ResolutionIdentity ID>
void enrichEntryWithMemo(ResolutionEntry<ID>& entry, const Program& program,
                         const std::optional<kf::Text>& sectionHeading,
                         const markup::PrefixMapping& prefixMapping, bool inlineFormattingDisabled,
                         ResolutionDisplayMemo& memo = ResolutionDisplayMemo::shared()) {
  if (program.directives.empty()) return;
  MemoisedDisplayPass pass(program, prefixMapping, inlineFormattingDisabled, memo);
  const auto& blockName = entry.blockName();
  auto display = pass.displayFor(entry.type, entry.line, entry.content,
                                 sectionHeading ? &*sectionHeading : nullptr,
                                 blockName ? &*blockName : nullptr, entry.compositeBlockInner);
  if (display) entry.setDisplayContent(std::move(display));
}

}  // namespace kestrow::resolution::ResolutionEntryDisplayEnricher
