#pragma once

#include <cstddef>
#include <cstdint>
#include <set>
#include <vector>

#include "core/formatting/InlineSegment.h"
#include "core/resolution/tree/NoteLinkResolving.h"
#include "platform/base/Text.h"

namespace kestrow::document {
class DocumentNode;
}

// Asks the vault's link index what each note link of a note points at, writes the answers into
// the links, and reports which notes the note links to and which lines carry links. Keeps
// nothing between calls: the answers persist in the items' spans, and a later pass rewrites
// only the spans whose answer changed. The fragment after "#" only tells a link to a heading of
// the same note ("[[#Heading]]") apart; whether the heading exists is checked when the link is
// followed.
namespace kestrow::resolution::NoteLinkResolutionPass {

// One path the links of the item on one line resolved to.
struct LineTarget {
  int64_t line = 0;
  uint32_t path = 0;  // the path's position in `Outcome::outgoing`

  bool operator==(const LineTarget&) const = default;
};

// The lines are kept in ascending vectors: a pass after an edit takes the findings above and
// below it over from the pass before, those below moved with their lines, and a vector moves
// them in one pass over its memory where a tree would be rebuilt node by node. A line's paths
// are positions in the note's few paths, not copies of them.
struct Outcome {
  // Every path the index resolved a link of the note to, ascending, each once.
  std::vector<kf::Text> outgoing;
  // The start line of every item with at least one note link, ascending.
  std::vector<int64_t> linkLines;
  // The start line of every item the pass wrote new answers into, ascending, each once: the
  // only items whose links answer otherwise than before the pass.
  std::vector<int64_t> rewrittenLines;
  // Each line of `linkLines` whose links resolved to another note, once with each of the paths
  // they resolved to: ascending by line, then by path. Every path of `outgoing` is among them.
  std::vector<LineTarget> outgoingByLine;

  bool operator==(const Outcome&) const = default;
};

// The per-content step's result.
struct ContentOutcome {
  formatting::InlineContent content;  // the input itself when nothing changed
  std::set<kf::Text> outgoing;        // the resolved paths of this content's links
  bool hasLink = false;               // the content has at least one note-link segment
  bool changed = false;               // at least one span's resolution changed

  bool operator==(const ContentOutcome&) const = default;
};

// Resolves the note links among the top-level segments of `content`; links inside an inline
// embed are left alone. A same-note heading link resolves to `sourcePath` without asking the
// resolver and adds nothing to `outgoing`. Pure apart from the resolver's calls; records nothing.
[[nodiscard]] ContentOutcome resolveContent(const formatting::InlineContent& content,
                                            kf::TextView sourcePath, NoteLinkResolving& resolver);

// `resolveContent` for a content that belongs to no document (a table cell's text).
[[nodiscard]] formatting::InlineContent resolvedContent(const formatting::InlineContent& content,
                                                        kf::TextView sourcePath,
                                                        NoteLinkResolving& resolver);

// Resolves every note link of every item (top-level items and the inner items of blocks),
// assigns new content only to items whose resolutions changed, and records the note's outgoing
// links with the resolver once, also when there are none. `sourcePath` is the note's vault path.
// Main thread only.
Outcome resolve(document::DocumentNode& document, kf::TextView sourcePath,
                NoteLinkResolving& resolver);

// What the caller vouches for when only the nodes around an edit are walked again: the top-level
// nodes from `firstChild` on are the very ones the pass that gave `prior` saw there, unchanged
// since but for their lines (moved by `lineShift`); those before `firstReplaced` (at most
// `firstChild`) are the very ones it saw there, on the same lines and unchanged; and the resolver
// still answers as it did then. The prior outcome is handed over: its findings above and below
// become the new outcome's.
struct KnownTail {
  std::size_t firstReplaced = 0;
  std::size_t firstChild = 0;
  int64_t lineShift = 0;
  Outcome prior;
};

// `resolve` walking only the nodes from `tail.firstReplaced` to before `tail.firstChild`: the
// other items keep their answers, and their findings in `tail.prior` stand, those below moved
// with their lines, in place. The outcome and what is recorded with the resolver are those of
// `resolve`.
Outcome resolveHead(document::DocumentNode& document, kf::TextView sourcePath,
                    NoteLinkResolving& resolver, KnownTail tail);

}  // namespace kestrow::resolution::NoteLinkResolutionPass
