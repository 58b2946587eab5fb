#include <cstdint>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <variant>
#include <vector>

#include <gtest/gtest.h>

#include "core/document/ASTMutator.h"
#include "core/document/DocumentNode.h"
#include "core/resolution/tree/ResolverEntryPoints.h"
#include "platform/base/Lines.h"
#include "tests/core/resolution/incremental/DifferentialSteps.h"
#include "tests/support/DirectiveNotes.h"
#include "tests/support/TreeTesting.h"

// The directive lines' verdicts are shared, by runs of lines, between a published output, the
// state kept for the next resolve and the copies either makes. A resolve that writes a verdict
// must leave every output and state handed out before it as it was, and still end where a full
// resolve ends. The notes span many runs of lines, with directives in most of them.
namespace kestrow::resolution {
namespace {

struct Verdicts {
  std::map<int64_t, ActionLineState> states;
  std::map<int64_t, bool> completions;

  bool operator==(const Verdicts&) const = default;
};

Verdicts verdictsOf(const DocumentOutput& output) {
  return {.states = output.actionLineStates, .completions = output.completionResults};
}

Verdicts verdictsOf(const DocumentResult& result) {
  return {.states = result.actionLineStates, .completions = result.completionResults};
}

std::vector<kf::Text> sectionedNote(std::mt19937& random) {
  const std::vector<uint32_t> kinds{3, 4, 5, 6, 7, 8, 9, 10, 13, 16, 17, 20};
  std::vector<kf::Text> lines;
  const int sections = 25 + static_cast<int>(random() % 20);
  for (int section = 0; section < sections; ++section) {
    const int count = 4 + static_cast<int>(random() % 14);
    for (int k = 0; k < count; ++k) {
      lines.push_back(testing::directiveLine(random, kinds[random() % kinds.size()]));
    }
    lines.emplace_back(u"~");
  }
  return lines;
}

// Each edit's output and the state it started from, with what they held when handed out.
struct Handed {
  DocumentOutput output;
  Verdicts outputVerdicts;
  std::shared_ptr<const IncrementalResolveState> state;
  Verdicts stateVerdicts;
};

void checkSessions(bool handOver) {
  int resolved = 0;
  for (uint32_t seed = 1; seed <= 12; ++seed) {
    SCOPED_TRACE("seed " + std::to_string(seed));
    std::mt19937 random(seed * 40503U);
    std::vector<kf::Text> lines = sectionedNote(random);
    const ResolveSettings settings{.completionDeletesTask = seed % 3 == 0};
    auto document = document::testing::build(kf::joinLines(lines));
    auto state = std::make_shared<IncrementalResolveState>(resolve(*document, settings).state);
    std::vector<Handed> handed;
    const std::vector<kf::Text> typed{u"x", u" milk", u" bob"};
    for (int64_t sequence = 0; sequence < 40; ++sequence) {
      const std::size_t index = random() % lines.size();
      if (lines[index] == u"~") continue;
      lines[index] += typed[random() % typed.size()];
      if (random() % 4 == 0) lines[index] = testing::directiveLine(random, 8 + random() % 3);
      const kf::Text text = kf::joinLines(lines);
      SCOPED_TRACE("line " + std::to_string(index) + ": " + kf::toUtf8(lines[index]));
      const auto line = static_cast<int64_t>(index);
      const auto applied = document::ASTMutator::apply(*document,
                                                       {.fromLine = line,
                                                        .toLine = line,
                                                        .newLines = {lines[index]},
                                                        .totalLinesAfter = std::ssize(lines),
                                                        .sequence = sequence},
                                                       document::testing::defaultBuilder());
      Handed record{.state = state, .stateVerdicts = verdictsOf(state->seed)};
      if (std::holds_alternative<document::ASTMutator::Outcome::ContentOnly>(
              applied.outcome.value)) {
        // A handed-over state is given up by the caller, so only a borrowed one is kept.
        IncrementalResolve incremental =
            handOver ? resolveIncremental(*document, line, std::move(*state), settings)
                     : resolveIncremental(*document, line, *state, settings);
        if (handOver) record.state.reset();
        record.output = std::move(incremental.output);
        state = std::make_shared<IncrementalResolveState>(std::move(incremental.state));
        ++resolved;
      } else {
        IncrementalResolveState full;
        record.output = testing::resolveInFull(document, text, full, settings);
        state = std::make_shared<IncrementalResolveState>(std::move(full));
      }
      testing::expectSameAsFreshResolve(record.output, *document, text, settings);
      if (::testing::Test::HasFatalFailure()) return;
      record.outputVerdicts = verdictsOf(record.output);
      handed.push_back(std::move(record));
      for (std::size_t k = 0; k < handed.size(); ++k) {
        SCOPED_TRACE("handed out at edit " + std::to_string(k));
        ASSERT_EQ(verdictsOf(handed[k].output), handed[k].outputVerdicts);
        if (handed[k].state) {
          ASSERT_EQ(verdictsOf(handed[k].state->seed), handed[k].stateVerdicts);
        }
      }
    }
  }
  EXPECT_GT(resolved, 300);
}

TEST(SharedVerdictsDifferential, borrowedStatesAndHeldOutputsKeepTheirVerdicts) {
  checkSessions(false);
}

TEST(SharedVerdictsDifferential, handedOverStatesLeaveHeldOutputsAsTheyWere) {
  checkSessions(true);
}

}  // namespace
}  // namespace kestrow::resolution
