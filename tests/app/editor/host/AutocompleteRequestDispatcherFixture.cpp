/*
 * Sets up a dispatcher over a recording bridge and turns note text into trees and queries. The
 * constructor's callbacks read the fixture's members when they are called, so a test can change
 * those members between queries without building a new dispatcher. A test delivers a text, sends a
 * query and reads what the bridge recorded. deliver leaves currentText alone, so a test that needs
 * the text-line provider sets it separately.
 */
#include "tests/app/editor/host/AutocompleteRequestDispatcherFixture.h"

#include <algorithm>

#include "platform/base/Calendar.h"
#include "platform/base/Date.h"
#include "tests/support/TreeTesting.h"

namespace kestrow::editor::testing {

using autocomplete::TriggerKind;

// The query the page sends with the caret at `caret` in `text`.
AutocompleteQueryPayload queryAt(std::string id, kf::TextView text, int64_t caret) {
  int64_t lineStart = 0;
  int64_t line = 1;
  for (int64_t i = 0; i < caret; ++i) {
    if (text[static_cast<std::size_t>(i)] == u'\n') {
      lineStart = i + 1;
      ++line;
    }
  }
  // find gives npos on a last line without a newline, and min turns that into the end of the text.
  const std::size_t lineEnd =
      std::min(text.find(u'\n', static_cast<std::size_t>(lineStart)), text.size());
  return AutocompleteQueryPayload{
      .requestId = std::move(id),
      .caretOffset = caret,
      .isExplicit = false,
      .caretLine = line,
      .caretLineText = kf::Text(text.substr(static_cast<std::size_t>(lineStart),
                                            lineEnd - static_cast<std::size_t>(lineStart))),
      .column = caret - lineStart};
}

AutocompleteQueryPayload queryAtEnd(std::string id, kf::TextView text) {
  return queryAt(std::move(id), text, static_cast<int64_t>(text.size()));
}

markup::ProcessedItem item(markup::ItemType type, kf::Text content, int64_t line) {
  markup::ProcessedItem result;
  result.type = type;
  result.content = std::move(content);
  result.lineNumber = line;
  return result;
}

std::vector<kf::Text> labels(const AutocompleteResult& result) {
  std::vector<kf::Text> texts;
  for (const auto& option : result.options) texts.push_back(option.label);
  return texts;
}

AutocompleteRequestDispatcherTest::AutocompleteRequestDispatcherTest() {
  auto [stream, sender] = kf::makeStream<InboundMessage>();
  inbound = std::move(sender);
  AutocompleteRequestDispatcher::Providers providers{
      .fuzzyTargetSnapshot = [this] { return snapshot; },
      .enabledKinds = [this] { return enabled; },
      .noteTitles =
          [this] {
            ++noteTitleCalls;
            return titles;
          },
      .headingsForTarget = [this](kf::Text name) -> kf::Task<HeadingList> {
        // The name is recorded before the wait, so a test can check it while the answer is still
        // due. The answer is the next value sent through headingAnswers.second; an ended stream
        // gives a default HeadingList.
        askedNotes.push_back(name);
        auto next = co_await headingAnswers.first.next();
        co_return next ? *next : HeadingList{};
      },
      .textLine = [this](int64_t n) -> std::optional<kf::Text> {
        // n counts from 1, so n - 1 newlines are skipped, and a line past the last gives nullopt.
        // In "a\nb", n = 2 starts at offset 2.
        std::size_t start = 0;
        for (int64_t i = 1; i < n; ++i) {
          start = currentText.find(u'\n', start);
          if (start == kf::Text::npos) return std::nullopt;
          ++start;
        }
        return currentText.substr(start, currentText.find(u'\n', start) - start);
      },
  };
  dispatcher = AutocompleteRequestDispatcher::create(
      bridge, std::move(stream),
      assist::makeAutocompleteEngine(markup::PrefixMapping::defaultMapping()), std::move(providers),
      nullptr, markup::PrefixMapping::defaultMapping(),
      autocomplete::TimerInstantNowSource([] { return kf::Date::now(); },
                                          kf::Calendar::gregorian()),
      &settings);
  for (TriggerKind kind : autocomplete::allTriggerKinds()) enabled.insert(kind);
}

void AutocompleteRequestDispatcherTest::deliver(kf::TextView text) {
  document = document::testing::build(text);
  dispatcher->update(document, {}, {});
}

const RecordingHostBridge::AutocompleteReply& AutocompleteRequestDispatcherTest::onlyReply() {
  // EXPECT rather than ASSERT, because gtest's ASSERT macros need a function that returns void. At
  // least one reply has to be recorded before the call.
  EXPECT_EQ(bridge->autocompleteReplies.size(), 1U);
  return bridge->autocompleteReplies.back();
}

}  // namespace kestrow::editor::testing
