#include "core/resolution/tree/NoteLinkResolutionPass.h"

#include <algorithm>
#include <memory>
#include <optional>
#include <unordered_map>
#include <utility>
#include <variant>
#include <vector>

#include "core/document/BlockNode.h"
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

// Resolves `item`'s links and adds what it found to `outcome`.
void resolveItem(document::ItemNode& item, kf::TextView sourcePath, NoteLinkResolving& resolver,
                 Outcome& outcome, Rewrites& rewrites) {
  Scan result = scan(item.content(), sourcePath, resolver);
  if (!result.hasLink) return;
  const int64_t line = item.range().start.line;
  outcome.linkLines.insert(line);
  outcome.outgoingByLine[line].insert(result.outgoing.begin(), result.outgoing.end());
  outcome.outgoing.merge(result.outgoing);
  // An item whose answers are all unchanged is not written to, so its observers hear nothing.
  if (result.segments) {
    rewrite(item, std::move(*result.segments), rewrites);
    outcome.changedAnyResolution = true;
  }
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
                    NoteLinkResolving& resolver, const KnownTail& tail) {
  kf::assertMain();
  const std::vector<document::Node>& children = document.children();
  if (tail.firstChild >= children.size()) return resolve(document, sourcePath, resolver);
  Outcome outcome;
  Rewrites rewrites;
  for (std::size_t index = 0; index < tail.firstChild; ++index) {
    const document::Node& node = children[index];
    if (auto* item = node.item()) {
      resolveItem(*item, sourcePath, resolver, outcome, rewrites);
    } else {
      for (const auto& inner : node.block()->innerItems())
        resolveItem(*inner, sourcePath, resolver, outcome, rewrites);
    }
  }
  // The tail began on this line when the prior pass saw it; what it found above it is walked
  // again above.
  const int64_t priorTailStart = children[tail.firstChild].startLine() - tail.lineShift;
  for (auto it = tail.prior.outgoingByLine.lower_bound(priorTailStart);
       it != tail.prior.outgoingByLine.end(); ++it) {
    const int64_t line = it->first + tail.lineShift;
    outcome.linkLines.insert(outcome.linkLines.end(), line);
    outcome.outgoing.insert(it->second.begin(), it->second.end());
    outcome.outgoingByLine.emplace_hint(outcome.outgoingByLine.end(), line, it->second);
  }
  resolver.recordOutgoing(sourcePath, outcome.outgoing);
  return outcome;
}

}  // namespace kestrow::resolution::NoteLinkResolutionPass
