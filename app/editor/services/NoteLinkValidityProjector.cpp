#include "app/editor/services/NoteLinkValidityProjector.h"

#include <algorithm>
#include <map>
#include <optional>
#include <utility>
#include <variant>

#include "core/document/DocumentNode.h"
#include "core/document/ItemNode.h"
#include "core/formatting/InlineSegment.h"
#include "platform/base/MainThread.h"
#include "platform/base/TextCompare.h"

namespace kestrow::editor {

namespace {

bool sameTexts(const std::vector<kf::Text>& a, const std::vector<kf::Text>& b) {
  return std::equal(a.begin(), a.end(), b.begin(), b.end(),
                    [](const kf::Text& x, const kf::Text& y) { return kf::textEqual(x, y); });
}

// Whether `nodes` hold `contents`, one each and in order. An item's content is never changed in
// place (a change gives the item a new one), and the links a content holds are all it reports.
bool holdContents(const std::vector<document::ItemNode*>& nodes,
                  const std::vector<formatting::SharedContent>& contents) {
  return nodes.size() == contents.size() &&
         std::equal(nodes.begin(), nodes.end(), contents.begin(),
                    [](const document::ItemNode* item, const formatting::SharedContent& content) {
                      return &item->content() == content.get();
                    });
}

}  // namespace

NoteLinkValidityProjector::NoteLinkValidityProjector(std::shared_ptr<EditorBridgeCommands> bridge)
    : bridge_(std::move(bridge)) {}

void NoteLinkValidityProjector::update(const std::shared_ptr<document::DocumentNode>& document,
                                       const std::vector<document::ItemNode*>* nodes,
                                       bool unchanged) {
  kf::assertMain();
  ++updateCount_;
  const bool sameDocument = document && lastWalkedDocument_.lock() == document;
  if (unchanged && dispatchCount_ != 0 && sameDocument) {
    ++skipCountForTesting_;
    return;
  }
  if (nodes && dispatchCount_ != 0 && walkedContents_ && holdContents(*nodes, *walkedContents_)) {
    ++contentsKeptCount_;
    lastWalkedDocument_ = document;
    return;
  }
  // Keyed by the canonical form of the trimmed target, which is how the page finds a link's
  // entry: equivalent spellings of one target are one entry (the first missing one met is sent),
  // ordered by scalar values. A key that a link resolving to a note also has is left out, or the
  // page would mark that link too: "[[ Work/z]]" names the note in the folder " Work" while
  // "[[Work/z]]" may name none.
  struct Entry {
    std::optional<kf::Text> missingTarget;
    bool alsoResolves = false;
  };
  std::map<kf::Text, Entry> links;
  const auto collect = [&](const document::ItemNode& item) {
    for (const formatting::InlineSegment& segment : item.content().segmentView()) {
      const auto* link = segment.getIf<formatting::NoteLinkSpan>();
      if (!link || link->target.empty()) continue;
      const auto& resolution = link->resolution.value;
      if (std::holds_alternative<formatting::NoteLinkResolution::Missing>(resolution)) {
        Entry& entry = links[kf::nfc(link->target)];
        if (!entry.missingTarget) entry.missingTarget = link->target;
      } else if (std::holds_alternative<formatting::NoteLinkResolution::Resolved>(resolution) ||
                 std::holds_alternative<formatting::NoteLinkResolution::Ambiguous>(resolution)) {
        links[kf::nfc(link->target)].alsoResolves = true;
      }
    }
  };
  walkedContents_.reset();
  if (nodes) {
    walkedContents_.emplace().reserve(nodes->size());
    for (const document::ItemNode* item : *nodes) {
      collect(*item);
      walkedContents_->push_back(item->sharedContent());
    }
  } else if (document) {
    document->forEachItem([&](document::ItemNode& item) { collect(item); });
  }
  std::vector<std::pair<kf::Text, kf::Text>> ordered;
  for (auto& [key, entry] : links) {
    if (entry.missingTarget && !entry.alsoResolves) {
      ordered.emplace_back(key, std::move(*entry.missingTarget));
    }
  }
  std::sort(ordered.begin(), ordered.end(),
            [](const auto& a, const auto& b) { return kf::textLess(a.first, b.first); });
  std::vector<kf::Text> targets;
  targets.reserve(ordered.size());
  for (auto& [key, target] : ordered) targets.push_back(std::move(target));

  lastWalkedDocument_ = document;
  if (dispatchCount_ != 0 && sameTexts(targets, lastDispatched_)) return;
  lastDispatched_ = std::move(targets);
  bridge_->setNoteLinkValidity(lastDispatched_);
  ++dispatchCount_;
}

}  // namespace kestrow::editor
