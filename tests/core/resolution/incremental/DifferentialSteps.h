#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <random>
#include <vector>

#include <gtest/gtest.h>

#include "core/document/DocumentNode.h"
#include "core/resolution/tree/ResolverEntryPoints.h"
#include "platform/base/Text.h"
#include "tests/core/resolution/ResolveLineView.h"
#include "tests/support/TreeTesting.h"

// The two steps every incremental differential test takes around the route it checks: the full
// resolve the engine falls back to when the edit was not applied in place, and the comparison
// with a full resolve of a fresh build of the same text.
namespace kestrow::resolution::testing {

// Rebuilds a tree the edit left dirty, resolves it in full and keeps the state for the next edit.
inline DocumentOutput resolveInFull(std::unique_ptr<DocumentNode>& document, const kf::Text& text,
                                    IncrementalResolveState& state,
                                    const ResolveSettings& settings) {
  if (document->isDirty()) document = document::testing::build(text, document.get());
  FinishedResolve full = resolve(*document, settings);
  state = std::move(full.state);
  return std::move(full.output);
}

inline void expectSameAsFreshResolve(const DocumentOutput& output, const DocumentNode& document,
                                     const kf::Text& text, const ResolveSettings& settings) {
  auto fresh = document::testing::build(text);
  const LineView mine = viewOf(output, document);
  const LineView full = viewOf(resolve(*fresh, settings).output, *fresh);
  ASSERT_EQ(mine, full) << describeDifference(mine, full);
}

// One random line-count edit of a session, as typing makes them: Return splitting a line, a paste
// of one to three of `pastes` after it, the next line joined to it, or a line taken out whole;
// then a keystroke on a line near it, resolved from the state the edit left. The session offers
// lineCount(), line(i) and edit(at, removed, lines). Returns false once a test failure is
// recorded, so the caller stops before piling failures on one fault.
template <class Session>
bool randomLineCountEditThenKeystroke(Session& session, std::mt19937& random,
                                      const std::vector<kf::Text>& pastes) {
  const auto failed = [] {
    return ::testing::Test::HasFatalFailure() || ::testing::Test::HasNonfatalFailure();
  };
  const std::size_t at = random() % session.lineCount();
  const kf::Text current = session.line(at);
  switch (random() % 4) {
    case 0: {
      // Return inside the line: its text split over two lines.
      const std::size_t cut = current.empty() ? 0 : random() % (current.size() + 1);
      session.edit(at, 1, {current.substr(0, cut), current.substr(cut)});
      break;
    }
    case 1: {
      // A paste of one to three lines after the line.
      std::vector<kf::Text> added{current};
      const auto count = 1 + random() % 3;
      for (uint32_t k = 0; k < count; ++k) added.push_back(pastes[random() % pastes.size()]);
      session.edit(at, 1, added);
      break;
    }
    case 2: {
      // The next line joined to this one.
      if (at + 1 >= session.lineCount()) return true;
      session.edit(at, 2, {current + session.line(at + 1)});
      break;
    }
    default: {
      // A line taken out whole.
      if (session.lineCount() < 4) return true;
      session.edit(at, 1, {});
      break;
    }
  }
  if (failed()) return false;
  const std::size_t typed = std::min(at, session.lineCount() - 1);
  session.edit(typed, 1, {session.line(typed) + u"x"});
  return !failed();
}

}  // namespace kestrow::resolution::testing
