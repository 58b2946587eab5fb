#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "app/editor/bridge/EditorBridgeCommands.h"
#include "core/formatting/InlineSegment.h"
#include "platform/base/Text.h"

namespace kestrow::document {
class DocumentNode;
class ItemNode;
}  // namespace kestrow::document

namespace kestrow::editor {

// Tells the page which note-link targets do not exist ("setNoteLinkValidity": distinct targets
// whose resolution is missing, ascending by scalar values of their canonical forms), after every
// sync and only when the list changed (the first update always sends). Links not yet resolved,
// resolved or ambiguous are not reported, nor a missing link's target that a resolving link also
// has once trimmed (the page marks links by their trimmed target). Main thread.
class NoteLinkValidityProjector {
 public:
  explicit NoteLinkValidityProjector(std::shared_ptr<EditorBridgeCommands> bridge);
  NoteLinkValidityProjector(const NoteLinkValidityProjector&) = delete;
  NoteLinkValidityProjector& operator=(const NoteLinkValidityProjector&) = delete;

  // `nodes`, when given, are the items to look at; otherwise every item of the document.
  // `unchanged`: the sync reports that no link resolution changed; with the same document
  // object as the last walk and something already sent, the walk is skipped. Given `nodes`
  // holding the very contents the last walk over nodes read, in its order, their links are not
  // read again: the list they make was sent.
  void update(const std::shared_ptr<document::DocumentNode>& document,
              const std::vector<document::ItemNode*>* nodes, bool unchanged);

  [[nodiscard]] int64_t updateCount() const { return updateCount_; }
  [[nodiscard]] int64_t dispatchCount() const { return dispatchCount_; }
  [[nodiscard]] int64_t skipCountForTesting() const { return skipCountForTesting_; }
  // The updates whose nodes held the contents of the last walk.
  [[nodiscard]] int64_t contentsKeptCountForTesting() const { return contentsKeptCount_; }
  // Set by the host at the page's "editorReady"; the projector itself does not read it.
  [[nodiscard]] bool hasStarted() const { return hasStarted_; }
  void setHasStarted(bool started) { hasStarted_ = started; }
  [[nodiscard]] const std::vector<kf::Text>& lastDispatched() const { return lastDispatched_; }

 private:
  std::shared_ptr<EditorBridgeCommands> bridge_;
  int64_t updateCount_ = 0;
  int64_t dispatchCount_ = 0;
  bool hasStarted_ = false;
  std::vector<kf::Text> lastDispatched_;
  // Held weakly: a released document counts as another one.
  std::weak_ptr<document::DocumentNode> lastWalkedDocument_;
  int64_t skipCountForTesting_ = 0;
  // The contents the last walk over given nodes read, in its order; none after a walk of the
  // whole document. Held, so that none is freed and another made where it was while it is
  // compared with.
  std::optional<std::vector<formatting::SharedContent>> walkedContents_;
  int64_t contentsKeptCount_ = 0;
};

}  // namespace kestrow::editor
