#include "core/resolution/tree/NoteLinkResolutionPass.h"

#include <algorithm>
#include <cassert>
#include <iterator>
#include <limits>
#include <memory>
#include <optional>
#include <set>
#include <type_traits>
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

// The link's target as written between its brackets, before the first "|" and "#", spaces kept:
// the span holds it trimmed, and a folder may start with a space (" Work/Plan"). The span's own
// target when its range does not cover a link in `rawText`.
kf::TextView writtenTarget(const NoteLinkSpan& span, kf::TextView rawText) {
  const kf::Range range = span.sourceRange;
  if (!range.isFound() || range.location < 0 || range.length < 4 ||
      range.end() > static_cast<int64_t>(rawText.size())) {
    return span.target;
  }
  const kf::TextView link = rawText.substr(static_cast<std::size_t>(range.location),
                                           static_cast<std::size_t>(range.length));
  if (!link.starts_with(u"[[") || !link.ends_with(u"]]")) return span.target;
  kf::TextView target = link.substr(2, link.size() - 4);
  target = target.substr(0, target.find(u'|'));
  return target.substr(0, target.find(u'#'));
}

// The answer for one link; a resolved path of another note goes into `outgoing`.
NoteLinkResolution answerFor(const NoteLinkSpan& span, kf::TextView rawText,
                             kf::TextView sourcePath, NoteLinkResolving& resolver,
                             std::set<kf::Text>& outgoing) {
  // "[[#Heading]]" names a heading of this very note: not a link to another note.
  if (span.target.empty() && span.fragment.has_value()) {
    return {NoteLinkResolution::Resolved{.vaultPath = kf::Text(sourcePath)}};
  }
  NoteLinkResolution answer = resolver.resolve(writtenTarget(span, rawText));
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
    NoteLinkResolution answer =
        answerFor(*span, content.rawText, sourcePath, resolver, result.outgoing);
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

// What a walk over items found, before it is an `Outcome`: each line's paths point into
// `paths`, so that a path is held once however many lines link to it.
struct Found {
  std::set<kf::Text> paths;
  std::vector<int64_t> linkLines;
  std::vector<std::pair<int64_t, const kf::Text*>> targets;  // (line, its path in `paths`)
  std::vector<int64_t> rewrittenLines;
};

// Resolves `item`'s links and adds what it found to `found`. The items come in the order of
// their lines, so a line is the last one found or a new last one.
void resolveItem(document::ItemNode& item, kf::TextView sourcePath, NoteLinkResolving& resolver,
                 Found& found, Rewrites& rewrites) {
  Scan result = scan(item.content(), sourcePath, resolver);
  if (!result.hasLink) return;
  const int64_t line = item.range().start.line;
  assert((found.linkLines.empty() || found.linkLines.back() <= line) &&
         "items are walked in the order of their lines");
  if (found.linkLines.empty() || found.linkLines.back() != line) found.linkLines.push_back(line);
  while (!result.outgoing.empty()) {
    const auto held = found.paths.insert(result.outgoing.extract(result.outgoing.begin()));
    found.targets.emplace_back(line, &*held.position);
  }
  // An item whose answers are all unchanged is not written to, so its observers hear nothing.
  if (result.segments) {
    rewrite(item, std::move(*result.segments), rewrites);
    if (found.rewrittenLines.empty() || found.rewrittenLines.back() != line)
      found.rewrittenLines.push_back(line);
  }
}

// Resolves the items of the top-level nodes [first, last) into `found`.
void resolveNodes(const std::vector<document::Node>& children, std::size_t first, std::size_t last,
                  kf::TextView sourcePath, NoteLinkResolving& resolver, Found& found) {
  Rewrites rewrites;
  for (std::size_t index = first; index < last; ++index) {
    const document::Node& node = children[index];
    if (auto* item = node.item()) {
      resolveItem(*item, sourcePath, resolver, found, rewrites);
    } else {
      for (const auto& inner : node.block()->innerItems())
        resolveItem(*inner, sourcePath, resolver, found, rewrites);
    }
  }
}

// `found` as an outcome: its paths in ascending order, each line's by their positions.
Outcome outcomeOf(Found found) {
  Outcome outcome{.linkLines = std::move(found.linkLines),
                  .rewrittenLines = std::move(found.rewrittenLines)};
  std::vector<const kf::Text*> order;
  order.reserve(found.paths.size());
  for (const kf::Text& path : found.paths) order.push_back(&path);
  outcome.outgoingByLine.reserve(found.targets.size());
  for (const auto& [line, path] : found.targets) {
    const auto at = std::lower_bound(order.begin(), order.end(), path,
                                     [](const kf::Text* a, const kf::Text* b) { return *a < *b; });
    outcome.outgoingByLine.push_back(
        {.line = line, .path = static_cast<uint32_t>(at - order.begin())});
  }
  // Two items of one line may name the same path, or name theirs out of order.
  std::vector<LineTarget>& byLine = outcome.outgoingByLine;
  const auto before = [](const LineTarget& a, const LineTarget& b) {
    return std::pair(a.line, a.path) < std::pair(b.line, b.path);
  };
  if (!std::is_sorted(byLine.begin(), byLine.end(), before))
    std::sort(byLine.begin(), byLine.end(), before);
  byLine.erase(std::unique(byLine.begin(), byLine.end()), byLine.end());
  outcome.outgoing.reserve(found.paths.size());
  while (!found.paths.empty())
    outcome.outgoing.push_back(std::move(found.paths.extract(found.paths.begin()).value()));
  return outcome;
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
template <class Entry>
typename std::vector<Entry>::iterator firstFrom(std::vector<Entry>& lines, int64_t line) {
  return std::lower_bound(lines.begin(), lines.end(), line, [](const Entry& entry, int64_t start) {
    if constexpr (std::is_same_v<Entry, LineTarget>) {
      return entry.line < start;
    } else {
      return entry < start;
    }
  });
}

// Whether `outcome` names each line's paths once, in order, every one of its paths among them.
[[maybe_unused]] bool isWellFormed(const Outcome& outcome) {
  const auto& byLine = outcome.outgoingByLine;
  std::vector<bool> named(outcome.outgoing.size(), false);
  for (std::size_t k = 0; k < byLine.size(); ++k) {
    if (byLine[k].path >= outcome.outgoing.size()) return false;
    if (k > 0 && std::pair(byLine[k - 1].line, byLine[k - 1].path) >=
                     std::pair(byLine[k].line, byLine[k].path))
      return false;
    named[byLine[k].path] = true;
  }
  return std::is_sorted(outcome.linkLines.begin(), outcome.linkLines.end()) &&
         std::adjacent_find(outcome.outgoing.begin(), outcome.outgoing.end(),
                            [](const kf::Text& a, const kf::Text& b) { return !(a < b); }) ==
             outcome.outgoing.end() &&
         std::all_of(named.begin(), named.end(), [](bool is) { return is; });
}

// The note's paths after a walk over the nodes between those kept above and the tail: the
// prior paths still named by a kept or tail line (`used`) merged with the walked ones, and where
// each prior and each walked position now stands.
struct MergedPaths {
  std::vector<kf::Text> paths;
  std::vector<uint32_t> priorAt;
  std::vector<uint32_t> walkedAt;
  bool priorMoved = false;  // a prior path's position changed, or a prior path is gone
};

MergedPaths mergePaths(std::vector<kf::Text>& prior, const std::vector<bool>& used,
                       std::vector<kf::Text>& walked) {
  MergedPaths merged{.priorAt = std::vector<uint32_t>(prior.size()),
                     .walkedAt = std::vector<uint32_t>(walked.size())};
  merged.paths.reserve(prior.size() + walked.size());
  std::size_t p = 0;
  std::size_t w = 0;
  const auto next = [&] { return static_cast<uint32_t>(merged.paths.size()); };
  while (p < prior.size() || w < walked.size()) {
    if (p < prior.size() && !used[p]) {
      merged.priorMoved = true;
      ++p;
      continue;
    }
    const bool takePrior = w == walked.size() || (p < prior.size() && !(walked[w] < prior[p]));
    if (takePrior) {
      if (w < walked.size() && walked[w] == prior[p]) merged.walkedAt[w++] = next();
      merged.priorMoved = merged.priorMoved || next() != p;
      merged.priorAt[p] = next();
      merged.paths.push_back(std::move(prior[p++]));
    } else {
      merged.walkedAt[w] = next();
      merged.paths.push_back(std::move(walked[w++]));
    }
  }
  return merged;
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
  Found found;
  // Inner items of blocks are visited in place of their block; delimiter lines are no items.
  resolveNodes(document.children(), 0, document.children().size(), sourcePath, resolver, found);
  resolver.recordOutgoing(sourcePath, found.paths);
  return outcomeOf(std::move(found));
}

Outcome resolveHead(document::DocumentNode& document, kf::TextView sourcePath,
                    NoteLinkResolving& resolver, KnownTail tail) {
  kf::assertMain();
  const std::vector<document::Node>& children = document.children();
  if (tail.firstChild > children.size()) return resolve(document, sourcePath, resolver);
  const std::size_t firstWalked = std::min(tail.firstReplaced, tail.firstChild);
  Found found;
  resolveNodes(children, firstWalked, tail.firstChild, sourcePath, resolver, found);
  Outcome walked = outcomeOf(std::move(found));
  Outcome outcome = std::move(tail.prior);
  assert(isWellFormed(outcome) && "a prior outcome names each line's paths once");
  std::vector<LineTarget>& byLine = outcome.outgoingByLine;
  // The nodes kept above end where the first walked one's lines begin: the prior pass found
  // what stands before that line, on the same nodes.
  const int64_t keptEndLine =
      firstWalked == 0 ? std::numeric_limits<int64_t>::min()
                       : document::DocumentBuilder::lastLine(children[firstWalked - 1]) + 1;
  // The tail began on this line when the prior pass saw it; what it found between the kept
  // nodes and the tail was walked again above, and what it found from there on stands, moved
  // with its lines. An edit at the end of the note leaves no tail.
  const int64_t tailStartLine = tail.firstChild == children.size()
                                    ? std::numeric_limits<int64_t>::max()
                                    : children[tail.firstChild].startLine() - tail.lineShift;
  const auto keptEnd = firstFrom(byLine, keptEndLine);
  const auto tailStart = firstFrom(byLine, tailStartLine);
  // The prior paths a kept or tail line still names; while the walked lines still reach every
  // path the lines they replace reached, those are all of them.
  std::vector<bool> used(outcome.outgoing.size(), true);
  const bool walkKeepsItsPaths = std::all_of(keptEnd, tailStart, [&](const LineTarget& line) {
    return std::binary_search(walked.outgoing.begin(), walked.outgoing.end(),
                              outcome.outgoing[line.path]);
  });
  if (!walkKeepsItsPaths) {
    used.assign(used.size(), false);
    for (auto at = byLine.begin(); at != keptEnd; ++at) used[at->path] = true;
    for (auto at = tailStart; at != byLine.end(); ++at) used[at->path] = true;
  }
  MergedPaths merged = mergePaths(outcome.outgoing, used, walked.outgoing);
  for (LineTarget& line : walked.outgoingByLine) line.path = merged.walkedAt[line.path];
  const auto priorKept = static_cast<std::size_t>(keptEnd - byLine.begin());
  const auto priorAbove = static_cast<std::size_t>(tailStart - byLine.begin());
  const std::size_t above = priorKept + walked.outgoingByLine.size();
  replaceRange(byLine, priorKept, priorAbove, std::move(walked.outgoingByLine));
  if (merged.priorMoved) {
    for (std::size_t k = 0; k < priorKept; ++k) byLine[k].path = merged.priorAt[byLine[k].path];
    for (std::size_t k = above; k < byLine.size(); ++k)
      byLine[k].path = merged.priorAt[byLine[k].path];
  }
  std::vector<int64_t>& lines = outcome.linkLines;
  const auto linesKept = static_cast<std::size_t>(firstFrom(lines, keptEndLine) - lines.begin());
  const auto linesAbove = static_cast<std::size_t>(firstFrom(lines, tailStartLine) - lines.begin());
  const std::size_t linesWalked = walked.linkLines.size();
  replaceRange(lines, linesKept, linesAbove, std::move(walked.linkLines));
  if (tail.lineShift != 0) {
    for (std::size_t k = above; k < byLine.size(); ++k) byLine[k].line += tail.lineShift;
    for (std::size_t k = linesKept + linesWalked; k < lines.size(); ++k) lines[k] += tail.lineShift;
  }
  outcome.outgoing = std::move(merged.paths);
  assert(isWellFormed(outcome) && "the merged outcome names each line's paths once");
  // Only the walked items may have been written to: the others held their answers already.
  outcome.rewrittenLines = std::move(walked.rewrittenLines);
  resolver.recordOutgoing(sourcePath,
                          std::set<kf::Text>(outcome.outgoing.begin(), outcome.outgoing.end()));
  return outcome;
}

}  // namespace kestrow::resolution::NoteLinkResolutionPass
