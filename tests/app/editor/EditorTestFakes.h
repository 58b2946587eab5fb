/*
 * Gives tests in-memory implementations of the editor's render and page interfaces that store what
 * they are handed instead of drawing anything. A host hands out render instances and a
 * page-services object, and tests read the public fields of these afterwards or set some
 * beforehand to choose what the fakes answer. Histories such as the call list grow with each call,
 * while most argument fields keep just the latest value. The bridge host differs in that it runs a
 * real translator and captures what that sends towards the page. A free function at the end builds
 * the inbound message for one typed line, so edits can also be driven from the page's side.
 */
#pragma once

#include <algorithm>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "app/editor/EditorCollaborators.h"
#include "app/editor/bridge/BridgeEditEventTranslator.h"
#include "app/editor/services/ActionLineStateProjector.h"
#include "core/document/DocumentNode.h"
#include "core/document/ItemNode.h"
#include "core/markup/ItemType.h"

// Recording stand-ins for the window's rendered notes and editor page host.

namespace kestrow::editor::fakes {

// Which hashes count as shown is state a test can steer: setting currentPref makes
// currentPrefHash() differ from lastPrefHash() until the next rebuild() brings them level.
class RecordingRenderInstance final : public NoteRenderInstance {
 public:
  explicit RecordingRenderInstance(kf::Text path) : path_(std::move(path)) {}
  [[nodiscard]] std::optional<kf::Text> vaultPath() const override { return path_; }
  // One entry is kept per call, even for an empty set, so the size of the list is the number of
  // refreshes.
  void applyEditEvents(const std::set<int64_t>& lines) override { refreshed.push_back(lines); }
  void setLastSyncCursorLine(int64_t line) override { cursorLines.push_back(line); }
  void appendPendingExternalEvents(const std::vector<sync::NoteRenderEditEvent>& events) override {
    // Events from successive calls run together in arrival order; the boundaries between batches
    // are not kept.
    pendingExternalEvents.insert(pendingExternalEvents.end(), events.begin(), events.end());
  }
  [[nodiscard]] int64_t lastItemsHash() const override { return itemsHash; }
  [[nodiscard]] int64_t lastPrefHash() const override { return prefHash; }
  [[nodiscard]] int64_t currentPrefHash() const override { return currentPref; }
  // Succeeds on every call and takes over the input as the shown state. With currentPref at 2 and
  // an input whose nodesHash is 7, itemsHash becomes 7, prefHash becomes 2 and rebuilds gains a 7.
  bool rebuild(const NoteRenderRebuild& input) override {
    rebuilds.push_back(input.nodesHash);
    // Cleared first because shownTypes describes one rebuild, unlike rebuilds, which accumulates.
    // The loop dereferences each node, so the input must hold no null ones.
    shownTypes.clear();
    for (const auto& node : input.nodes) shownTypes.push_back(node->type());
    shownNodes = input.nodes;
    itemsHash = input.nodesHash;
    prefHash = currentPref;
    return true;
  }
  void bumpRebuildGeneration() override { ++rebuildGeneration; }
  void setShownCacheEntry(std::optional<uint64_t> generation) override {
    shownCacheEntry = generation;
  }

  std::vector<std::set<int64_t>> refreshed;
  // Empty both before the first call and after a call that passes no generation, so the two cases
  // look the same here.
  std::optional<uint64_t> shownCacheEntry;
  std::vector<int64_t> cursorLines;
  std::vector<sync::NoteRenderEditEvent> pendingExternalEvents;
  std::vector<int64_t> rebuilds;
  // The item types of the nodes the last rebuild showed.
  std::vector<markup::ItemType> shownTypes;
  // The nodes the last rebuild showed.
  kf::SharedList<document::ItemPtr> shownNodes;
  int64_t itemsHash = 0;
  int64_t prefHash = 0;
  int64_t currentPref = 0;
  int64_t rebuildGeneration = 0;

 private:
  kf::Text path_;
};

class FakeRenderHost final : public NoteRenderHost {
 public:
  [[nodiscard]] std::vector<std::shared_ptr<NoteRenderInstance>> aliveInstances() const override {
    return instances;
  }
  [[nodiscard]] std::shared_ptr<NoteRenderInstance> activeRenderInstance() const override {
    // The instance added last counts as the active one, so a test switches the active note by the
    // order in which it fills instances. With none there is no active instance, and the check
    // keeps back() off an empty vector.
    return instances.empty() ? nullptr : instances.back();
  }
  std::vector<std::shared_ptr<NoteRenderInstance>> instances;
};

// Records each call by name, in order, with what the checks need.
class RecordingPageServices final : public EditorPageServices {
 public:
  [[nodiscard]] markup::PrefixMapping currentPrefixMapping() const override {
    return markup::PrefixMapping::defaultMapping();
  }
  void updateCodeBlocks(const std::shared_ptr<document::DocumentNode>& document,
                        const EditedLines* edited) override {
    calls.push_back("codeBlocks");
    // The hook is optional, and calling an empty std::function would throw. It runs after the call
    // is recorded, so a hook that looks at calls already finds this entry.
    if (codeBlocks) codeBlocks(document, edited);
  }
  [[nodiscard]] FindLineStateProjector::Projection projectFindLines(
      const document::DocumentNode&, const std::vector<search::FootnotePair>&,
      const std::set<int64_t>&, bool hasFindDirective,
      const std::vector<int64_t>& bareFindPrefixLines) override {
    calls.push_back("findLines");
    sawFindDirective = hasFindDirective;
    bareFindLines = bareFindPrefixLines;
    // The answer does not depend on the arguments: a test sets findProjection before the call to
    // choose it.
    return findProjection;
  }
  void updateActionLines(const ActionLineMarks& marks) override {
    calls.push_back("actionLines");
    actionLines = marks.merged();
  }
  void updateMediaValidity(const document::DocumentNode&,
                           const std::vector<document::ItemNode*>& topLevelMediaItems,
                           const document::TouchedCategories& touched, std::optional<LineMove>,
                           const std::set<int64_t>*) override {
    calls.push_back("mediaValidity");
    validityMediaCount = static_cast<int64_t>(topLevelMediaItems.size());
    validityTouched = touched;
  }
  void updateNoteLinks(const std::shared_ptr<document::DocumentNode>&,
                       const std::vector<document::ItemNode*>&, bool skipWalk) override {
    calls.push_back("noteLinks");
    skippedNoteLinkWalk = skipWalk;
  }
  void updateRemovedLines(const document::DocumentNode&, const std::vector<int64_t>& lines,
                          std::optional<LineMove>) override {
    calls.push_back("removedLines");
    removedLines = lines;
  }
  void updateSpelling(const std::shared_ptr<document::DocumentNode>&,
                      const kf::SharedText& text,
                      const document::TouchedCategories& touched) override {
    calls.push_back("spelling");
    spellingText = text;
    spellingTouched = touched;
  }
  void updateAutocomplete(const std::shared_ptr<document::DocumentNode>&,
                          const SharedDisplayContent&, const std::set<int64_t>&) override {
    calls.push_back("autocomplete");
  }
  void updateMediaReferences(const std::shared_ptr<document::DocumentNode>&,
                             const std::vector<document::ItemNode*>& mediaItems) override {
    calls.push_back("mediaReferences");
    referenceMediaCount = static_cast<int64_t>(mediaItems.size());
  }
  void resetSpelling() override { calls.push_back("resetSpelling"); }
  // This and pagePainted() leave no entry in calls, so expected call sequences must not list them.
  void holdSpellingUntilPainted() override {}
  void pagePainted() override {}
  void resetMediaValidity() override { calls.push_back("resetMediaValidity"); }
  void resetAutocomplete() override { calls.push_back("resetAutocomplete"); }
  void resetMediaReferences() override { calls.push_back("resetMediaReferences"); }

  std::vector<std::string> calls;
  // Handed each document the code-block highlighting gets, with what the delivery told of it.
  std::function<void(const std::shared_ptr<document::DocumentNode>&, const EditedLines*)>
      codeBlocks;
  FindLineStateProjector::Projection findProjection;
  bool sawFindDirective = false;
  std::vector<int64_t> bareFindLines;
  std::map<int64_t, resolution::ActionLineState> actionLines;
  // -1 means the update has not been called, which keeps that apart from a call with an empty
  // media list, recorded as 0.
  int64_t validityMediaCount = -1;
  int64_t referenceMediaCount = -1;
  document::TouchedCategories validityTouched;
  document::TouchedCategories spellingTouched;
  // Stays empty until updateNoteLinks() runs, so false means the walk was asked for, not that
  // nothing happened.
  std::optional<bool> skippedNoteLinkWalk;
  std::vector<int64_t> removedLines;
  kf::Text spellingText;
};

// A host over a real translator whose page sinks record what was sent.
class FakeBridgeHost final : public EditorPageHost {
 public:
  // Filled by position in the constructor's second sink, so the field order matters: scroll comes
  // last here although the sink receives it before the keys.
  struct Loaded {
    kf::Text text;
    std::vector<SelectionRange> ranges;
    std::optional<std::string> saveKey;
    std::optional<std::string> loadKey;
    double scroll = 0;
  };

  // Both sinks capture this and write into the host's vectors, so the host must stay at its
  // address and outlive any send through the translator, which translator() shares with callers.
  FakeBridgeHost()
      : translator_(BridgeEditEventTranslator::create(
            [this](const kf::Text& text, UndoHistory history) {
              // Text and history are pushed together, so index i in setDocs and setDocHistories
              // belongs to the same send.
              setDocs.push_back(text);
              setDocHistories.push_back(history);
            },
            [this](const kf::Text& text, const std::vector<SelectionRange>& ranges, int64_t,
                   double scroll, const std::optional<std::string>& saveKey,
                   const std::optional<std::string>& loadKey) {
              loaded.push_back({text, ranges, saveKey, loadKey, scroll});
            })) {}

  [[nodiscard]] std::shared_ptr<BridgeEditEventTranslator> translator() const override {
    return translator_;
  }
  EditorPageServices& services() override { return pageServices; }

  RecordingPageServices pageServices;
  std::vector<kf::Text> setDocs;
  std::vector<UndoHistory> setDocHistories;
  std::vector<Loaded> loaded;
  // Declared after the vectors its sinks write to, so they are constructed before the translator
  // is created and destroyed after this pointer is released.
  std::shared_ptr<BridgeEditEventTranslator> translator_;
};

// The message the page sends when typing replaces line `line` (0-based) of `current`.
inline InboundMessage lineTypedMessage(const kf::Text& current, int64_t line,
                                       const kf::Text& replacement) {
  int64_t start = 0;
  for (int64_t i = 0; i < line; ++i) start = int64_t(current.find(u'\n', start)) + 1;
  const auto end = int64_t(current.find(u'\n', start));
  // Breaks plus one, counted before the edit. It serves as the total afterwards because one line
  // replaces one line, which requires a replacement without a line break.
  const auto lines = int64_t(std::count(current.begin(), current.end(), u'\n')) + 1;
  return InboundMessage{.payload = TextChangedPayload{.fromLine = line + 1,
                                                      .toLine = line + 1,
                                                      .newLines = {replacement},
                                                      .totalLinesAfter = lines,
                                                      .fromChar = start,
                                                      .toChar = end}};
}

}  // namespace kestrow::editor::fakes
