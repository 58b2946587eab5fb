#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "app/editor/assist/AutocompleteController.h"
#include "app/editor/host/AutocompleteRequestDispatcher.h"
#include "core/document/DocumentNode.h"
#include "platform/base/Defaults.h"
#include "platform/base/MainLoop.h"
#include "tests/app/editor/host/RecordingHostBridge.h"

// A dispatcher over a recording bridge, with providers the tests fill in (the fuzzy-target
// snapshot, the enabled triggers, the note titles, the headings of other notes one answer at a
// time), and the queries the page would send. Compiled once in
// AutocompleteRequestDispatcherFixture.cpp for the test files that share it.
namespace kestrow::editor::testing {

// The query the page sends with the caret at `caret` in `text`.
AutocompleteQueryPayload queryAt(std::string id, kf::TextView text, int64_t caret);
AutocompleteQueryPayload queryAtEnd(std::string id, kf::TextView text);
markup::ProcessedItem item(markup::ItemType type, kf::Text content, int64_t line);
std::vector<kf::Text> labels(const AutocompleteResult& result);

class AutocompleteRequestDispatcherTest : public ::testing::Test {
 protected:
  using HeadingList = AutocompleteRequestDispatcher::HeadingList;

  AutocompleteRequestDispatcherTest();

  void deliver(kf::TextView text);
  const RecordingHostBridge::AutocompleteReply& onlyReply();

  kf::FakeMainLoopClock mainLoop;
  kf::Defaults settings{"", "/nonexistent"};  // in memory, never saved
  std::shared_ptr<RecordingHostBridge> bridge = std::make_shared<RecordingHostBridge>();
  std::optional<kf::StreamSender<InboundMessage>> inbound;
  std::pair<kf::Stream<HeadingList>, kf::StreamSender<HeadingList>> headingAnswers =
      kf::makeStream<HeadingList>();
  assist::FuzzyTargetSnapshot snapshot;
  AutocompleteRequestDispatcher::EnabledKinds enabled;
  std::vector<assist::NoteTitleSource::Candidate> titles{{u"Meeting notes", u"Meeting notes.md"},
                                                         {u"Groceries", u"Groceries.md"}};
  int noteTitleCalls = 0;
  std::vector<kf::Text> askedNotes;
  std::shared_ptr<document::DocumentNode> document;
  kf::Text currentText;  // the editor's text as the text-line provider reads it
  std::shared_ptr<AutocompleteRequestDispatcher> dispatcher;
};

}  // namespace kestrow::editor::testing
