#include "core/resolution/tree/NoteLinkResolutionPass.h"

#include <algorithm>
#include <cassert>
#include <iterator>
#include <memory>
#include <optional>
#include <unordered_map>
#include <utility>
#include <variant>
#include <vector>

#include "core/document/BlockNode.h"
#include "core/document/DocumentBuilder.h"
#include "core/document/DocumentNode.h"
#include "core/document/ItemNode.h"
#include "platform/base/Exec.h"
#include "platform/base/TextCompare.h"

namespace kestrow::resolution::NoteLinkResolutionPass {

namespace {

using formatting::InlineContent;
using formatting::InlineSegment;
using formatting::NoteLinkResolution;
using formatting::NoteLinkSpan;

// The same case with the same payload: one path, or the same paths in the same order, compared
// under canonical equivalence. `unresolved` and `missing` differ.
bool sameResolution(const NoteLinkResolution& a, const NoteLinkResolution& b) {
  if (a.value.index() != b.value.index()) return false;
  if (const auto* resolved = std::get_if<NoteLinkResolution::Resolved>(&a.value)) {
    return kf::textEqual(resolved->vaultPath,
                         std::get<NoteLinkResolution::Resolved>(b.value).vaultPath);
  }
  if (const auto* ambiguous = std::get_if<NoteLinkResolution::Ambiguous>(&a.value)) {
    const auto& other = std::get<NoteLinkResolution::Ambiguous>(b.value).vaultPaths;
    return std::equal(ambiguous->vaultPaths.begin(), ambiguous->vaultPaths.end(), other.begin(),
                      other.end(),
                      [](const kf::Text& x, const kf::Text& y) { return kf::textEqual(x, y); });
  }
  return true;
}

// The answer for one link; a resolved path of another note goes into `outgoing`.
NoteLinkResolution answerFor(const NoteLinkSpan& span, kf::TextView sourcePath,
                             NoteLinkResolving& resolver, std::set<kf::Text>& outgoing) {
  // "[[#Heading]]" names a heading of this very note: not a link to another note.
  if (span.target.empty() && span.fragment.has_value()) {
    return {NoteLinkResolution::Resolved{.vaultPath = kf::Text(sourcePath)}};
  }
  NoteLinkResolution answer = resolver.resolve(span.target);
  if (const auto* resolved = std::get_if<NoteLinkResolution::Resolved>(&answer.value)) {
    outgoing.insert(resolved->vaultPath);
  }
  return answer;
}

// What one content's links resolve to, without copying the content when nothing changed:
// `segments` holds the new segment list only when a resolution changed.
struct Scan {
  std::optional<std::vector<InlineSegment>> segments;
  std::set<kf::Text> outgoing;
  bool hasLink = false;
};

Scan scan(const InlineContent& content, kf::TextView sourcePath, NoteLinkResolving& resolver) {
  Scan result;
  const auto segments = content.segmentView();
  for (std::size_t index = 0; index < segments.size(); ++index) {
    // Only top-level links: an embed's own content is not visited.
    const auto* span = segments[index].getIf<NoteLinkSpan>();
    if (span == nullptr) continue;
    result.hasLink = true;
    NoteLinkResolution answer = answerFor(*span, sourcePath, resolver, result.outgoing);
    if (sameResolution(answer, span->resolution)) continue;
    if (!result.segments) result.segments = segments.toVector();
    (*result.segments)[index].get<NoteLinkSpan>().resolution = std::move(answer);
  }
  return result;
}

InlineContent withSegments(const InlineContent& content, std::vector<InlineSegment> segments) {
  return {
      .rawText = content.rawText, .segments = std::move(segments), .sentinels = content.sentinels};
}

// The contents one pass gave items, by the content each had before. A note repeats many of its
// lines, whose items share one content (see DocumentBuilder): those whose answers come out alike
// share one rewritten content too, rather than a copy each of its text and segments. The former
// contents are held until the pass ends, so that no key is the address of another content.
struct Rewritten {
  formatting::SharedContent former;
  kf::SharedText content;
};
using Rewrites = std::unordered_map<const InlineContent*, Rewritten>;

// Gives `item` its content with `segments`, shared with an item of the same former content given
// the same segments earlier in the pass.
void rewrite(document::ItemNode& item, std::vector<InlineSegment> segments, Rewrites& rewrites) {
  const auto known = rewrites.find(&item.content());
  if (known != rewrites.end() &&
      formatting::SharedContent::holding(known->second.content)->segmentView() == segments) {
    item.shareContent(known->second.content);
    return;
  }
  formatting::SharedContent former = item.sharedContent();
  item.setContent(withSegments(item.content(), std::move(segments)));
  const InlineContent* key = former.get();
  rewrites.insert_or_assign(
      key, Rewritten{.former = std::move(former), .content = item.sharedRawText()});
}

// Adds the paths `found` on `line` to the lines' findings. The items come in the order of their
// lines, so a line is the last one found or a new last one.
void addLine(Outcome& outcome, int64_t line, const std::set<kf::Text>& found) {
  assert((outcome.linkLines.empty() || outcome.linkLines.back() <= line) &&
         "items are walked in the order of their lines");
  if (!outcome.linkLines.empty() && outcome.linkLines.back() == line) {
    std::vector<kf::Text>& paths = outcome.outgoingByLine.back().paths;
    std::vector<kf::Text> merged;
    std::set_union(paths.begin(), paths.end(), found.begin(), found.end(),
                   std::back_inserter(merged));
    paths = std::move(merged);
    return;
  }
  outcome.linkLines.push_back(line);
  outcome.outgoingByLine.push_back(
      {.line = line, .paths = std::vector<kf::Text>(found.begin(), found.end())});
}

// Resolves `item`'s links and adds what it found to `outcome`.
void resolveItem(document::ItemNode& item, kf::TextView sourcePath, NoteLinkResolving& resolver,
                 Outcome& outcome, Rewrites& rewrites) {
  Scan result = scan(item.content(), sourcePath, resolver);
  if (!result.hasLink) return;
  addLine(outcome, item.range().start.line, result.outgoing);
  outcome.outgoing.merge(result.outgoing);
  // An item whose answers are all unchanged is not written to, so its observers hear nothing.
  if (result.segments) {
    rewrite(item, std::move(*result.segments), rewrites);
    outcome.changedAnyResolution = true;
  }
}

// The entries [from, to) of `list` replaced by `walked`; the entries after them stay where they
// are when as many come as go.
template <class T>
void replaceRange(std::vector<T>& list, std::size_t from, std::size_t to, std::vector<T> walked) {
  const std::size_t count = to - from;
  const std::size_t common = std::min(count, walked.size());
  const auto at = [&](std::size_t position) {
    return list.begin() + static_cast<std::ptrdiff_t>(position);
  };
  std::move(walked.begin(), walked.begin() + static_cast<std::ptrdiff_t>(common), at(from));
  if (walked.size() > count) {
    list.insert(at(to),
                std::make_move_iterator(walked.begin() + static_cast<std::ptrdiff_t>(count)),
                std::make_move_iterator(walked.end()));
  } else {
    list.erase(at(from + common), at(to));
  }
}

// The first of `lines` on `line` or after it.
std::vector<LineTargets>::iterator firstFrom(std::vector<LineTargets>& lines, int64_t line) {
  return std::lower_bound(
      lines.begin(), lines.end(), line,
      [](const LineTargets& entry, int64_t start) { return entry.line < start; });
}

// Every path any line's links resolved to.
std::set<kf::Text> pathsOf(const std::vector<LineTargets>& lines) {
  std::set<kf::Text> paths;
  for (const LineTargets& line : lines) paths.insert(line.paths.begin(), line.paths.end());
  return paths;
}

}  // namespace

ContentOutcome resolveContent(const InlineContent& content, kf::TextView sourcePath,
                              NoteLinkResolving& resolver) {
  Scan result = scan(content, sourcePath, resolver);
  const bool changed = result.segments.has_value();
  return {.content = changed ? withSegments(content, std::move(*result.segments)) : content,
          .outgoing = std::move(result.outgoing),
          .hasLink = result.hasLink,
          .changed = changed};
}

InlineContent resolvedContent(const InlineContent& content, kf::TextView sourcePath,
                              NoteLinkResolving& resolver) {
  return resolveContent(content, sourcePath, resolver).content;
}

Outcome resolve(document::DocumentNode& document, kf::TextView sourcePath,
                NoteLinkResolving& resolver) {
  kf::assertMain();
  Outcome outcome;
  Rewrites rewrites;
  // Inner items of blocks are visited in place of their block; delimiter lines are no items.
  document.forEachItem([&](document::ItemNode& item) {
    resolveItem(item, sourcePath, resolver, outcome, rewrites);
  });
  resolver.recordOutgoing(sourcePath, outcome.outgoing);
  return outcome;
}

Outcome resolveHead(document::DocumentNode& document, kf::TextView sourcePath,
                    NoteLinkResolving& resolver, KnownTail tail) {
  kf::assertMain();
  const std::vector<document::Node>& children = document.children();
  if (tail.firstChild > children.size()) return resolve(document, sourcePath, resolver);
  const std::size_t firstWalked = std::min(tail.firstReplaced, tail.firstChild);
  Outcome walked;
  Rewrites rewrites;
  for (std::size_t index = firstWalked; index < tail.firstChild; ++index) {
    const document::Node& node = children[index];
    if (auto* item = node.item()) {
      resolveItem(*item, sourcePath, resolver, walked, rewrites);
    } else {
      for (const auto& inner : node.block()->innerItems())
        resolveItem(*inner, sourcePath, resolver, walked, rewrites);
    }
  }
  Outcome outcome = std::move(tail.prior);
  assert(outcome.linkLines.size() == outcome.outgoingByLine.size() &&
         outcome.outgoing == pathsOf(outcome.outgoingByLine) &&
         "a prior outcome names each line's paths once");
  std::vector<LineTargets>& byLine = outcome.outgoingByLine;
  // The nodes kept above end where the first walked one's lines begin: the prior pass found
  // what stands before that line, on the same nodes.
  const auto keptEnd =
      firstWalked == 0
          ? byLine.begin()
          : firstFrom(byLine, document::DocumentBuilder::lastLine(children[firstWalked - 1]) + 1);
  // The tail began on this line when the prior pass saw it; what it found between the kept
  // nodes and the tail was walked again above, and what it found from there on stands, moved
  // with its lines. An edit at the end of the note leaves no tail.
  const auto tailStart =
      tail.firstChild == children.size()
          ? byLine.end()
          : firstFrom(byLine, children[tail.firstChild].startLine() - tail.lineShift);
  assert(keptEnd <= tailStart && "the kept nodes lie above the tail");
  const auto priorKept = static_cast<std::size_t>(keptEnd - byLine.begin());
  const auto priorAbove = static_cast<std::size_t>(tailStart - byLine.begin());
  // While the walked nodes still reach every path they reached before, the note's paths are the
  // prior ones and the walked nodes'; else a path may be gone, and they are gathered again.
  const bool walkKeepsItsPaths = std::all_of(keptEnd, tailStart, [&](const auto& line) {
    return std::all_of(line.paths.begin(), line.paths.end(),
                       [&](const kf::Text& path) { return walked.outgoing.contains(path); });
  });
  const std::size_t above = priorKept + walked.linkLines.size();
  replaceRange(byLine, priorKept, priorAbove, std::move(walked.outgoingByLine));
  replaceRange(outcome.linkLines, priorKept, priorAbove, std::move(walked.linkLines));
  if (tail.lineShift != 0) {
    for (std::size_t k = above; k < byLine.size(); ++k) {
      byLine[k].line += tail.lineShift;
      outcome.linkLines[k] += tail.lineShift;
    }
  }
  if (walkKeepsItsPaths) {
    outcome.outgoing.merge(walked.outgoing);
  } else {
    outcome.outgoing = pathsOf(byLine);
  }
  // Only the walked items may have been written to: the others held their answers already.
  outcome.changedAnyResolution = walked.changedAnyResolution;
  resolver.recordOutgoing(sourcePath, outcome.outgoing);
  return outcome;
}

}  // namespace kestrow::resolution::NoteLinkResolutionPass
