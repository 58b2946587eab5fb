#include "core/resolution/display/DisplayEnricherProgram.h"

#include <algorithm>
#include <bit>
#include <cassert>
#include <memory>
#include <unordered_map>
#include <utility>
#include <vector>

#include "core/resolution/display/EntryDisplayEnricher.h"
#include "core/resolution/incremental/FingerprintMixer.h"
#include "core/search/FindReplaceEngine.h"
#include "core/search/FindReplaceModel.h"
#include "core/search/FindTermIndex.h"

namespace kestrow::resolution::ResolutionEntryDisplayEnricher {

using markup::FindDirective;

namespace {

// Fixed seeds and finalisers: stored fingerprints depend on them.
constexpr uint64_t directiveSeedFirst = 0xaf641e4c86025cb2ULL;
constexpr uint64_t directiveSeedSecond = 0xb9e7d4f84d7c1cb5ULL;
constexpr uint64_t directiveFinalFirst = 0x1efac7090aef4a21ULL;
constexpr uint64_t directiveFinalSecond = 0xa659390e571a02c1ULL;
// Deliberately not the FNV-1a offset basis, which ends in 25.
constexpr uint64_t subsetSeedFirst = 0xcbf29ce484222327ULL;
constexpr uint64_t subsetSeedSecond = 0x6c62272e07bb0142ULL;

// Every field that changes what the directive does to an item it reaches. `hasLocationClause` is
// left out: it only tells how the line was written, the parsed location fields carry its effect.
// So is the line: it decides which items the directive reaches, which an item's subset already
// names, and nothing of what the directive makes of them. Lines that move above or below the
// directives (a paste) thus leave every item's memo key as it was.
void stampWords(PreparedDirective& prepared) {
  const FindDirective& directive = prepared.directive;
  FingerprintMixer mixer(directiveSeedFirst, directiveSeedSecond);
  mixer.mixText(directive.searchTerm);
  mixer.mixOptionalText(directive.replacement);
  mixer.mixOptionalItemType(directive.targetType);
  mixer.mixOptionalText(directive.locationHeading);
  mixer.mixOptionalText(directive.locationBlockName);
  mixer.mixOptionalItemType(directive.locationType);
  prepared.first = (mixer.first() ^ 1U) * directiveFinalFirst;
  prepared.second = (mixer.second() ^ 1U) * directiveFinalSecond;
}

}  // namespace

bool sameEffect(const FindDirective& a, const FindDirective& b) {
  return a.searchTerm == b.searchTerm && a.replacement == b.replacement &&
         a.targetType == b.targetType && a.locationHeading == b.locationHeading &&
         a.locationBlockName == b.locationBlockName && a.locationType == b.locationType &&
         a.hasLocationClause == b.hasLocationClause;
}

bool sameEffect(std::span<const PreparedDirective> a, std::span<const PreparedDirective> b) {
  return std::equal(a.begin(), a.end(), b.begin(), b.end(),
                    [](const PreparedDirective& x, const PreparedDirective& y) {
                      return x.first == y.first && x.second == y.second &&
                             sameEffect(x.directive, y.directive);
                    });
}

Program Program::fromDirectives(std::vector<FindDirective> directives) {
  Program program{.directives = std::move(directives)};
  program.termIndex = std::make_shared<const search::FindTermIndex>(
      search::FindTermIndex::ofDirectives(program.directives));
  std::vector<PreparedDirective> prepared;
  prepared.reserve(program.directives.size());
  for (const FindDirective& directive : program.directives) {
    stampWords(prepared.emplace_back(PreparedDirective{.directive = directive}));
  }
  program.prepared = std::move(prepared);
  if (program.prepared->size() > maxPreparedDirectives) {
    // Made unconst, so that `moveLines` may move the lines of a layout no other program shares.
    program.largeLayout = std::make_shared<LargeProgramLayout>(
        LargeProgramLayout::of(*program.prepared, clausePrefilterHolds()));
  }
  return program;
}

void Program::moveLines(int64_t firstMoved, int64_t delta) {
  if (delta == 0) return;
  const auto moved = [&](int64_t line) { return line >= firstMoved ? line + delta : line; };
  for (FindDirective& directive : directives) directive.lineNumber = moved(directive.lineNumber);
  // The words read no line: a moved directive keeps them.
  if (prepared) {
    for (PreparedDirective& p : *prepared) p.directive.lineNumber = moved(p.directive.lineNumber);
  }
  if (largeLayout) {
    // The clause groups name directives by position and texts, which a move leaves alone; so
    // does the order of the positions by line, since moved lines keep their order. A layout
    // this program alone holds has its lines moved where it lies (every layout is made
    // unconst); one shared with a copy is copied first, so that the copy keeps its lines.
    std::shared_ptr<LargeProgramLayout> layout =
        largeLayout.use_count() == 1
            ? std::const_pointer_cast<LargeProgramLayout>(std::move(largeLayout))
            : std::make_shared<LargeProgramLayout>(*largeLayout);
    std::vector<int64_t>& lines = layout->sortedDirectiveLines;
    for (auto line = std::partition_point(lines.begin(), lines.end(),
                                          [&](int64_t at) { return at < firstMoved; });
         line != lines.end(); ++line) {
      *line += delta;
    }
    assert(
        std::is_sorted(layout->sortedDirectiveLines.begin(), layout->sortedDirectiveLines.end()) &&
        "moved lines keep their order among the others");
    largeLayout = std::move(layout);
  }
}

namespace {

LargeProgramLayout::ClauseGroups groupClauses(std::span<const PreparedDirective> prepared,
                                              bool heading, bool prefilter) {
  LargeProgramLayout::ClauseGroups clauses;
  const std::size_t wordCount = (prepared.size() + 63) / 64;
  clauses.unclaused.assign(wordCount, 0);
  std::unordered_map<kf::TextView, std::size_t> groupOf;
  for (std::size_t i = 0; i < prepared.size(); ++i) {
    const std::optional<kf::Text>& clause =
        heading ? prepared[i].directive.locationHeading : prepared[i].directive.locationBlockName;
    const uint64_t bit = uint64_t{1} << (i % 64);
    if (!clause) {
      clauses.unclaused[i / 64] |= bit;
      continue;
    }
    auto [found, inserted] = groupOf.try_emplace(kf::TextView(*clause), clauses.groups.size());
    if (inserted) {
      clauses.groups.push_back({.clause = *clause, .members = std::vector<uint64_t>(wordCount, 0)});
    }
    clauses.groups[found->second].members[i / 64] |= bit;
  }
  if (!prefilter || clauses.groups.empty()) return clauses;
  std::vector<kf::Text> texts;
  texts.reserve(clauses.groups.size());
  for (const auto& group : clauses.groups) texts.push_back(group.clause);
  clauses.index = std::make_shared<const search::FindTermIndex>(texts);
  return clauses;
}

}  // namespace

LargeProgramLayout LargeProgramLayout::of(std::span<const PreparedDirective> prepared,
                                          bool prefilterHolds) {
  LargeProgramLayout layout{.prefilter = prefilterHolds};
  layout.positionsByLine.reserve(prepared.size());
  for (std::size_t i = 0; i < prepared.size(); ++i) {
    const FindDirective& directive = prepared[i].directive;
    layout.positionsByLine.push_back(static_cast<uint32_t>(i));
    layout.readsSectionHeading = layout.readsSectionHeading || directive.locationHeading;
    layout.readsBlockName = layout.readsBlockName || directive.locationBlockName;
  }
  std::stable_sort(layout.positionsByLine.begin(), layout.positionsByLine.end(),
                   [&](uint32_t a, uint32_t b) {
                     return prepared[a].directive.lineNumber < prepared[b].directive.lineNumber;
                   });
  layout.sortedDirectiveLines.reserve(prepared.size());
  for (const uint32_t position : layout.positionsByLine) {
    layout.sortedDirectiveLines.push_back(prepared[position].directive.lineNumber);
  }
  const bool prefilter = (layout.readsSectionHeading || layout.readsBlockName) && prefilterHolds;
  layout.headingClauses = groupClauses(prepared, true, prefilter && layout.readsSectionHeading);
  layout.blockClauses = groupClauses(prepared, false, prefilter && layout.readsBlockName);
  return layout;
}

std::optional<AppliedSelection> Program::appliedFingerprint(
    std::span<const PreparedDirective> prepared, const search::FindReplaceEngine::ItemScope& item) {
  if (prepared.size() > maxPreparedDirectives) return std::nullopt;
  uint64_t first = subsetSeedFirst;
  uint64_t second = subsetSeedSecond;
  AppliedMask mask;
  for (std::size_t i = 0; i < prepared.size(); ++i) {
    if (!search::FindReplaceEngine::directiveApplies(prepared[i].directive, item)) continue;
    (i < 64 ? mask.first : mask.second) |= uint64_t{1} << (i % 64);
    ++mask.count;
    first = (first ^ prepared[i].first) * FingerprintMixer::firstPrime;
    second = (second ^ prepared[i].second) * FingerprintMixer::secondPrime;
  }
  if (mask.count == 0) return std::nullopt;
  // The subset's size closes the fingerprint.
  const auto count = static_cast<uint64_t>(mask.count);
  return AppliedSelection{
      .fingerprint = {.first = (first ^ count) * FingerprintMixer::firstPrime,
                      .second = (second ^ count) * FingerprintMixer::secondPrime,
                      .count = mask.count},
      .mask = mask};
}

bool appliedDirectivesMatch(std::span<const FindDirective> recordDirectives,
                            const AppliedMask& mask, std::span<const PreparedDirective> prepared) {
  if (mask.count != static_cast<int64_t>(recordDirectives.size())) return false;
  std::size_t next = 0;  // the record directive the next selected position must equal
  const uint64_t words[] = {mask.first, mask.second};
  for (std::size_t word = 0; word < 2; ++word) {
    for (uint64_t bits = words[word]; bits != 0; bits &= bits - 1) {
      const std::size_t position = word * 64 + std::size_t(std::countr_zero(bits));
      // An inconsistent mask (past the program, or more positions than its count) must not
      // read past either list.
      if (position >= prepared.size() || next >= recordDirectives.size()) return false;
      if (!sameEffect(prepared[position].directive, recordDirectives[next])) return false;
      ++next;
    }
  }
  return next == recordDirectives.size();
}

}  // namespace kestrow::resolution::ResolutionEntryDisplayEnricher
