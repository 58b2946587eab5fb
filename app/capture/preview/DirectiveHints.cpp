/*
 * Turns the difference in directive states between the note alone and the note with the capture
 * into one hint sentence. directiveHint takes the lines that newActionLines reports and ranks
 * their states: a matched line leads to the hint for the detected type, otherwise an ambiguous
 * line may give an ambiguous preview, otherwise there is no match. Completion and removal hints
 * work from the baseline and combined nodes, while move and write-to hints start from the line
 * numbers in the matched map. The capture text is parsed again only to name the directive a
 * removal cancels and to see whether an ambiguous capture has a target.
 */
#include <algorithm>
#include <set>
#include <vector>

#include "app/capture/preview/MatchPreviewEngine.h"
#include "core/markup/MarkupParser.h"
#include "core/resolution/values/ResolutionEntry.h"
#include "platform/base/L10n.h"
#include "platform/base/Lines.h"
#include "platform/base/MainThread.h"

// The hints of a capture whose lines are all one directive kind: completion, removal, move or
// write-to. The matched map is walked in ascending line order, so of several moves or write-tos
// the one described is always the same.
namespace kestrow::capture {

using markup::ItemType;
using resolution::ActionLineState;
using resolution::ResolverMoveMatch;

namespace {

// Shared by removalRule and hasTargetedDirective, so both read the capture under the same prefix
// mapping, disabled prefixes and block setting.
std::vector<markup::ParsedLine> parsedCaptureLines(kf::TextView captureText,
                                                   const markup::PrefixMapping& prefixMapping,
                                                   const markup::ItemTypeSet& disabledPrefixes,
                                                   bool blocksDisabled) {
  // A fresh parser: the editor's parse cache is neither read nor filled.
  const auto parser = markup::MarkupParser::create(prefixMapping);
  // The pieces are views into captureText, which has to stay alive until the parse is done.
  const std::vector<kf::TextView> lines = kf::splitLinesLf(captureText);
  return parser->parse(lines, disabledPrefixes, blocksDisabled);
}

// Empty text counts as blank, because all_of holds on an empty range. Other whitespace, such as a
// no-break space, makes the text non-blank.
bool isBlankOfSpacesAndTabs(kf::TextView text) {
  return std::all_of(text.begin(), text.end(),
                     [](char16_t unit) { return unit == u' ' || unit == u'\t'; });
}

// An absent heading and an empty one are treated alike, so the sentence builders below never quote
// an empty destination.
bool isPresent(const std::optional<kf::Text>& destination) {
  return destination && !destination->empty();
}

// These two kinds can be summed up as a number of moved items. A heading reorder or merge has
// wording of its own, so one of them among the matches rules out the count in moveHint.
bool isRelocation(const ResolverMoveMatch& match) {
  return match.kind == ResolverMoveMatch::Kind::itemMove ||
         match.kind == ResolverMoveMatch::Kind::blockMove;
}

}  // namespace

// The order of the state checks is the priority. If a capture adds one matched and one ambiguous
// line, the matched one decides the hint and the ambiguity goes unmentioned.
MatchPreview MatchPreviewEngine::directiveHint(
    const resolution::PreviewSyncOutput& baseline, const Nodes& combined,
    const ActionLineStates& combinedStates, const MoveMatches& combinedMoves, ItemType detectedType,
    kf::TextView captureText, const markup::PrefixMapping& prefixMapping,
    const markup::ItemTypeSet& disabledPrefixes, bool blocksDisabled) {
  kf::assertMain();
  const ActionLineStates added = newActionLines(combinedStates, baseline.actionLineStates);
  if (added.empty()) return MatchPreview::noMatch();
  const auto hasState = [&](ActionLineState wanted) {
    return std::any_of(added.begin(), added.end(),
                       [&](const auto& entry) { return entry.second == wanted; });
  };
  if (hasState(ActionLineState::matched)) {
    // Holds the added lines in any state, with true marking the matched ones. moveHint uses only
    // the line numbers and looks them up among the moves, while writeToHint searches for the first
    // true.
    MatchedMap matched;
    for (const auto& [line, state] : added)
      matched.emplace(line, state == ActionLineState::matched);
    switch (detectedType) {
      case ItemType::completion:
        return completionHint(baseline.nodes, combined);
      case ItemType::removal:
        // The removal case needs the capture text as well, since the line states tell that a
        // directive was negated but not which words negated it.
        return removalRule(baseline, combined, combinedStates, captureText, prefixMapping,
                           disabledPrefixes, blocksDisabled);
      case ItemType::move:
        return moveHint(combinedMoves, matched);
      case ItemType::writeTo:
        return writeToHint(combined, matched);
      default:
        return MatchPreview::none();
    }
  }
  if (hasState(ActionLineState::ambiguous)) {
    // An ambiguous state alone is not enough for the ambiguous preview: a directive still without
    // a target, such as a write-to whose destination is only spaces, gives no hint at all.
    return hasTargetedDirective(captureText, prefixMapping, disabledPrefixes, blocksDisabled)
               ? MatchPreview::ambiguous()
               : MatchPreview::none();
  }
  return MatchPreview::noMatch();
}

// Prefers the sentence about a cancelled directive and falls back to the ordinary removal hint,
// both when nothing was cancelled and when no parsed removal line names an action directive.
MatchPreview MatchPreviewEngine::removalRule(const resolution::PreviewSyncOutput& baseline,
                                             const Nodes& combined,
                                             const ActionLineStates& combinedStates,
                                             kf::TextView captureText,
                                             const markup::PrefixMapping& prefixMapping,
                                             const markup::ItemTypeSet& disabledPrefixes,
                                             bool blocksDisabled) {
  // A removal may cancel a directive of the note that had fired.
  const bool negatesFired =
      std::any_of(combinedStates.begin(), combinedStates.end(), [&](const auto& entry) {
        if (entry.second != ActionLineState::negated) return false;
        const auto before = baseline.actionLineStates.find(entry.first);
        return before != baseline.actionLineStates.end() &&
               before->second == ActionLineState::matched;
      });
  if (negatesFired) {
    for (const markup::ParsedLine& line :
         parsedCaptureLines(captureText, prefixMapping, disabledPrefixes, blocksDisabled)) {
      // For a removal line, completionTarget gives the type of the thing removed. The first line
      // aimed at an action directive supplies the wording, even if the capture holds several.
      if (line.type == ItemType::removal && line.completionTarget &&
          resolution::isActionDirective(*line.completionTarget)) {
        return MatchPreview::matched(negationHint(*line.completionTarget, line.content));
      }
    }
  }
  return removalHint(baseline.nodes, combined);
}

// Tells whether at least one directive in the capture has something to act on. Content is required
// for the four directive types handled here, and a write-to also needs a destination that is not
// blank.
bool MatchPreviewEngine::hasTargetedDirective(kf::TextView captureText,
                                              const markup::PrefixMapping& prefixMapping,
                                              const markup::ItemTypeSet& disabledPrefixes,
                                              bool blocksDisabled) {
  const auto lines =
      parsedCaptureLines(captureText, prefixMapping, disabledPrefixes, blocksDisabled);
  return std::any_of(lines.begin(), lines.end(), [](const markup::ParsedLine& line) {
    if (line.content.empty()) return false;
    switch (line.type) {
      case ItemType::completion:
      case ItemType::removal:
      case ItemType::move:
        return true;
      case ItemType::writeTo:
        return line.moveDestination && !isBlankOfSpacesAndTabs(*line.moveDestination);
      default:
        return false;
    }
  });
}

// The default branch words whatever is not a move, removal or completion as a write-to. It depends
// on removalRule letting through only targets that isActionDirective accepts.
kf::Text MatchPreviewEngine::negationHint(ItemType target, kf::TextView text) {
  switch (target) {
    case ItemType::move:
      return kf::trf("Negates the move %@",
                     "Capture-bar hint: a removal negates a fired move directive", quoted(text));
    case ItemType::removal:
      return kf::trf("Negates the removal %@",
                     "Capture-bar hint: a removal negates a fired removal directive", quoted(text));
    case ItemType::completion:
      return kf::trf("Negates the completion %@",
                     "Capture-bar hint: a removal negates a fired completion directive",
                     quoted(text));
    default:
      return kf::trf("Negates the write-to %@",
                     "Capture-bar hint: a removal negates a fired write-to directive",
                     quoted(text));
  }
}

// Describes several moves as a count when they all relocate items or blocks, and otherwise
// describes just the one on the highest line. Lines without an entry in combinedMoves are skipped,
// and if none has one there is no hint.
MatchPreview MatchPreviewEngine::moveHint(const MoveMatches& combinedMoves,
                                          const MatchedMap& matched) {
  // The pointers refer to entries of combinedMoves, which is not changed while they are in use.
  std::vector<const ResolverMoveMatch*> gathered;
  for (const auto& entry : matched) {
    if (const auto found = combinedMoves.find(entry.first); found != combinedMoves.end()) {
      gathered.push_back(&found->second);
    }
  }
  if (gathered.empty()) return MatchPreview::none();
  if (gathered.size() >= 2 &&
      std::all_of(gathered.begin(), gathered.end(),
                  [](const ResolverMoveMatch* match) { return isRelocation(*match); })) {
    // A missing heading goes in as empty text, so moves to the note root share one destination.
    // Two moves to Done leave one entry and give a count of 2 with that heading. One move to Done
    // and one to the root leave two entries, and the count stands without a destination.
    std::set<kf::Text> destinations;
    for (const ResolverMoveMatch* match : gathered) {
      destinations.insert(match->destinationHeading.value_or(kf::Text()));
    }
    const auto count = static_cast<int64_t>(gathered.size());
    return MatchPreview::matched(movesCountHint(
        count, destinations.size() == 1 ? gathered.front()->destinationHeading : std::nullopt));
  }
  // Reached with a single match or a mix of kinds. back() is valid because the empty case has
  // already returned.
  const ResolverMoveMatch& last = *gathered.back();
  switch (last.kind) {
    case ResolverMoveMatch::Kind::itemMove:
    case ResolverMoveMatch::Kind::blockMove:
      return MatchPreview::matched(relocateHint(last.matchedContent, last.destinationHeading));
    case ResolverMoveMatch::Kind::headingReorder: {
      // A heading counts as staying put when no destination line is known or the destination is
      // its own line. The destination is then dropped, so that the sentence does not say it moves
      // after itself.
      const bool inPlace =
          !last.destinationHeadingLine || *last.destinationHeadingLine == last.matchedLine;
      return MatchPreview::matched(
          reorderHint(last.matchedContent, inPlace ? std::nullopt : last.destinationHeading));
    }
    case ResolverMoveMatch::Kind::headingMerge:
      return MatchPreview::matched(mergeHint(last.matchedContent, last.destinationHeading));
  }
  // The switch has no default, so a kind without a case ends here with no hint.
  return MatchPreview::none();
}

// No destination here means either the note root or several different headings, so the shorter
// sentence names no place rather than claiming the root.
kf::Text MatchPreviewEngine::movesCountHint(int64_t count,
                                            const std::optional<kf::Text>& destination) {
  if (isPresent(destination)) {
    return kf::appStrings.trp("Moves %lld item to %@", "Moves %lld items to %@",
                              "Capture-bar hint; plural on the count", count, quoted(*destination));
  }
  return kf::appStrings.trp("Moves %lld item", "Moves %lld items",
                            "Capture-bar hint; plural on the count", count);
}

kf::Text MatchPreviewEngine::reorderHint(kf::TextView heading,
                                         const std::optional<kf::Text>& destination) {
  if (isPresent(destination)) {
    return kf::trf("Reorders %@ after %@", "Capture-bar hint: a move directive reorders a heading",
                   quoted(heading), quoted(*destination));
  }
  return kf::trf("Reorders %@",
                 "Capture-bar hint: a move directive reorders a heading to its current spot",
                 quoted(heading));
}

kf::Text MatchPreviewEngine::mergeHint(kf::TextView heading,
                                       const std::optional<kf::Text>& destination) {
  if (isPresent(destination)) {
    return kf::trf("Merges %@ into %@",
                   "Capture-bar hint: a move directive merges one heading into another",
                   quoted(heading), quoted(*destination));
  }
  return kf::trf("Merges %@", "Capture-bar hint: a move directive merges a heading",
                 quoted(heading));
}

kf::Text MatchPreviewEngine::relocateHint(kf::TextView item,
                                          const std::optional<kf::Text>& destination) {
  if (isPresent(destination)) {
    return kf::trf("Moves %@ to %@",
                   "Capture-bar hint: a move directive relocates an item under a heading",
                   quoted(item), quoted(*destination));
  }
  return kf::trf("Moves %@ to the top of the note",
                 "Capture-bar hint: a move directive relocates an item to the note root",
                 quoted(item));
}

// Takes the first matched line, unlike moveHint, which describes the last. The destination is not
// read from the directive's text but from the section heading of the combined node on that line,
// and a line without a node gives no hint.
MatchPreview MatchPreviewEngine::writeToHint(const Nodes& combined, const MatchedMap& matched) {
  const auto fired =
      std::find_if(matched.begin(), matched.end(), [](const auto& entry) { return entry.second; });
  if (fired == matched.end()) return MatchPreview::none();
  const auto node = std::find_if(combined.begin(), combined.end(), [&](const auto& candidate) {
    return candidate.lineNumber == fired->first;
  });
  if (node == combined.end()) return MatchPreview::none();
  if (isPresent(node->sectionHeading)) {
    return MatchPreview::matched(writesToHeadingHint(*node->sectionHeading));
  }
  return MatchPreview::matched(kf::tr("Writes to the top of the note",
                                      "Capture-bar hint: a write-to directive resolved to the "
                                      "note root"));
}

kf::Text MatchPreviewEngine::writesToHeadingHint(kf::TextView heading) {
  return kf::trf("Writes to %@",
                 "Capture-bar hint: a write-to directive resolved its destination heading",
                 quoted(heading));
}

}  // namespace kestrow::capture
