#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <random>
#include <set>
#include <string>
#include <variant>
#include <vector>

#include <gtest/gtest.h>

#include "core/document/ASTMutator.h"
#include "core/document/DocumentNode.h"
#include "core/document/ItemNode.h"
#include "core/markup/SharedWordList.h"
#include "core/resolution/tree/ResolverEntryPoints.h"
#include "platform/base/Lines.h"
#include "tests/core/resolution/ResolveLineView.h"
#include "tests/core/resolution/incremental/DifferentialSteps.h"
#include "tests/support/DirectiveNotes.h"
#include "tests/support/TreeTesting.h"

// A note edited line by line and resolved incrementally after each edit must end exactly where a
// full resolve of the same text ends: the same output and the same marks on every item.
namespace kestrow::resolution {
namespace {

using document::DocumentNode;

using testing::describeDifference;
using testing::LineView;
using testing::viewOf;

// The kinds of line a generated note is made of. Lean notes (tasks, bullets, headings, rules,
// completions) take the convergence roads; removals of tasks add the segment road; the full mix
// adds everything that forces a note down the materialized or full roads.
const std::vector<uint32_t> convergenceKinds{0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
const std::vector<uint32_t> segmentKinds{0, 1, 2, 2, 3, 4, 5, 7, 8, 9, 11, 11, 20};
// Kinds of this test's own: a removal that negates a completion, and a removal of rules.
constexpr uint32_t negationKind = 100;
constexpr uint32_t ruleRemovalKind = 101;
const std::vector<uint32_t> negationKinds{0, 2, 2, 3, 4, 5, 8, 9, 11, negationKind, negationKind};

// A line of `kind`; in a lean note without the location clause that keeps a note off the
// convergence roads.
kf::Text generatedLine(uint32_t kind, const std::vector<uint32_t>* kinds, std::mt19937& random) {
  if (kind == negationKind) return random() % 2 ? u"_ - buy" : u"_ - milk";
  if (kind == ruleRemovalKind) return u"_ ~";
  kf::Text line = testing::directiveLine(random, kind);
  if (kinds == &convergenceKinds) {
    if (const auto clause = line.find(u" @ "); clause != kf::Text::npos) line.resize(clause);
  }
  return line;
}

uint32_t anyLineKind(std::mt19937& random) {
  if (random() % 6 == 0) return random() % 2 ? negationKind : ruleRemovalKind;
  uint32_t kind = 0;
  do {
    kind = random() % testing::directiveLineKinds;
  } while (testing::isBlockKind(kind));
  return kind;
}

kf::Text noteOf(const std::vector<uint32_t>& kinds, std::mt19937& random) {
  std::vector<kf::Text> lines;
  const auto count = 10 + random() % 40;
  for (uint32_t k = 0; k < count; ++k) {
    lines.push_back(generatedLine(kinds[random() % kinds.size()], &kinds, random));
  }
  return kf::joinLines(lines);
}

// A replacement for one line: the same line with a word added or its last word dropped (typing,
// which keeps the kind), or a fresh line of the note's kinds, now and then of any kind.
kf::Text editedLine(const kf::Text& line, const std::vector<uint32_t>* kinds,
                    std::mt19937& random) {
  switch (random() % 5) {
    case 0:
      return line + u" milk";
    case 1: {
      const auto space = line.rfind(u' ');
      return space == kf::Text::npos ? line + u" bob" : line.substr(0, space);
    }
    case 2:
      return testing::directiveLine(random, anyLineKind(random));
    default:
      return generatedLine(kinds ? (*kinds)[random() % kinds->size()] : anyLineKind(random), kinds,
                           random);
  }
}

// What a resolve writes into one item: its marks, its cached words and its references.
struct WrittenState {
  bool completed = false;
  bool removed = false;
  bool ignored = false;
  std::optional<int64_t> removedBy;
  std::optional<int64_t> completedBy;
  std::optional<markup::SharedWordList> words;
  std::optional<std::vector<kf::Text>> directiveWords;
  std::vector<document::NodeRef> references;

  bool operator==(const WrittenState&) const = default;
};

std::map<document::NodeID, std::pair<int64_t, WrittenState>> writtenStates(
    const DocumentNode& document) {
  std::map<document::NodeID, std::pair<int64_t, WrittenState>> states;
  document.forEachItem([&](document::ItemNode& item) {
    states[item.id()] = {item.range().start.line,
                         {.completed = item.isCompleted(),
                          .removed = item.isRemoved(),
                          .ignored = item.isIgnored(),
                          .removedBy = item.removedByLine(),
                          .completedBy = item.completedByLine(),
                          .words = item.cachedFuzzyWords(),
                          .directiveWords = item.cachedDirectiveWords(),
                          .references = item.references()}};
  });
  return states;
}

// A note edited in place line by line, resolved after each edit as the editor does: incrementally
// after a content-only edit, in full after any other. With `handOver` each incremental resolve
// is given the previous state to use up rather than to borrow.
class EditSession {
 public:
  EditSession(kf::TextView note, ResolveSettings settings, bool handOver = false)
      : handOver_(handOver),
        settings_(std::move(settings)),
        document_(document::testing::build(note)),
        state_(resolve(*document_, settings_).state) {
    for (kf::TextView line : kf::splitLinesLf(note)) lines_.emplace_back(line);
  }

  [[nodiscard]] std::size_t lineCount() const { return lines_.size(); }
  [[nodiscard]] const kf::Text& line(int64_t index) const {
    return lines_[static_cast<std::size_t>(index)];
  }

  // Replaces line `index`, resolves, and checks the output and the tree's marks against a
  // full resolve of a fresh build of the same text.
  void edit(int64_t index, const kf::Text& replacement) {
    lines_[static_cast<std::size_t>(index)] = replacement;
    const kf::Text text = kf::joinLines(lines_);
    SCOPED_TRACE("line " + std::to_string(index) + "\n" + kf::toUtf8(text));
    const document::EditEvent edit{.fromLine = index,
                                   .toLine = index,
                                   .newLines = {replacement},
                                   .totalLinesAfter = std::ssize(lines_),
                                   .sequence = sequence_++};
    const auto applied =
        document::ASTMutator::apply(*document_, edit, document::testing::defaultBuilder());
    DocumentOutput output;
    if (std::holds_alternative<document::ASTMutator::Outcome::ContentOnly>(applied.outcome.value)) {
      const auto before = writtenStates(*document_);
      IncrementalResolve incremental =
          handOver_ ? resolveIncremental(*document_, index, std::move(state_), settings_)
                    : resolveIncremental(*document_, index, state_, settings_);
      // The items it names are the only ones it wrote: every other item is as it was.
      if (incremental.wrote) {
        ++namedWrites;
        for (const auto& [id, state] : writtenStates(*document_)) {
          const auto old = before.find(id);
          if (incremental.wrote->contains(id)) continue;
          EXPECT_TRUE(old != before.end() && old->second.second == state.second)
              << "item on line " << state.first << " changed but is not named";
        }
      }
      ++routes[incremental.state.extractRoute];
      if (incremental.segmentLower != -1 ||
          incremental.segmentUpper != std::numeric_limits<int64_t>::max()) {
        ++segments;
      }
      if (incremental.convergenceFired) ++convergences;
      output = std::move(incremental.output);
      state_ = std::move(incremental.state);
    } else {
      output = testing::resolveInFull(document_, text, state_, settings_);
    }
    testing::expectSameAsFreshResolve(output, *document_, text, settings_);
  }

  std::map<ExtractRoute, int> routes;
  int segments = 0;
  int convergences = 0;
  int namedWrites = 0;

 private:
  bool handOver_ = false;
  ResolveSettings settings_;
  std::unique_ptr<DocumentNode> document_;
  IncrementalResolveState state_;
  std::vector<kf::Text> lines_;
  int64_t sequence_ = 0;
};

// The full mix of notes and edits, each edit resolved incrementally (the state borrowed, or
// handed over and used up) and compared with a full resolve of a fresh build.
void checkEditsAgainstFullResolves(bool handOver) {
  std::map<ExtractRoute, int> routes;
  int segments = 0;
  int convergences = 0;
  int namedWrites = 0;
  for (uint32_t seed = 1; seed <= 320; ++seed) {
    SCOPED_TRACE("seed " + std::to_string(seed));
    std::mt19937 random(seed * 7919);
    const ResolveSettings settings{.completionDeletesTask = random() % 3 == 0,
                                   .inlineFormattingDisabled = random() % 4 == 0};
    const std::vector<uint32_t>* kinds = nullptr;
    if (seed % 4 == 0) kinds = &convergenceKinds;
    if (seed % 4 == 1) kinds = &segmentKinds;
    if (seed % 4 == 2) kinds = &negationKinds;
    const kf::Text note = kinds ? noteOf(*kinds, random) : testing::directiveNote(seed);
    EditSession session(note, settings, handOver);
    for (int step = 0; step < 12; ++step) {
      SCOPED_TRACE("step " + std::to_string(step));
      const auto line = static_cast<int64_t>(random() % session.lineCount());
      session.edit(line, editedLine(session.line(line), kinds, random));
      if (::testing::Test::HasFatalFailure()) return;
    }
    for (const auto& [route, count] : session.routes) routes[route] += count;
    segments += session.segments;
    convergences += session.convergences;
    namedWrites += session.namedWrites;
  }
  // The edits must have taken every incremental road often enough to mean something.
  EXPECT_GT(routes[ExtractRoute::full], 20);
  EXPECT_GT(routes[ExtractRoute::incrementalMaterialized], 100);
  EXPECT_GT(routes[ExtractRoute::incrementalOverlay], 20);
  EXPECT_GT(segments, 20);
  EXPECT_GT(convergences, 100);
  EXPECT_GT(namedWrites, 100);
}

TEST(IncrementalResolveDifferential, editsResolvedIncrementallyEqualAFullResolve) {
  checkEditsAgainstFullResolves(false);
}

// The previous state moved into each resolve: whatever the preparation moves out of it, every
// route still ends where a full resolve ends, and the state it returns serves the next edit.
TEST(IncrementalResolveDifferential, editsResolvedWithTheStateHandedOverEqualAFullResolve) {
  checkEditsAgainstFullResolves(true);
}

// Notes whose find lines have two readings (the " @ " clause as a location or as search text),
// with items that spell out, or stop spelling out, a payload reading as they are typed: an edit
// that leaves every reading as it was goes the incremental way, and must end where a full
// resolve ends; one that makes an item witness a payload reading must not.
TEST(IncrementalResolveDifferential, editsUnderFindLinesWithTwoReadingsEqualAFullResolve) {
  const std::vector<kf::Text> lines = {u"# Home",
                                       u"# Work",
                                       u"+ buy milk",
                                       u"+ milk @ work",
                                       u"* tea @ home",
                                       u"+ call bob",
                                       u"* bob",
                                       u", milk @ Home",
                                       u", tea | coffee @ Work",
                                       u", bob | Bob! @ home",
                                       u", milk",
                                       u"- buy milk",
                                       u"_ , milk",
                                       u"+ rent @ home"};
  const std::vector<kf::Text> typed = {u" milk", u" @ home", u" @ work", u" tea", u"x"};
  std::map<ExtractRoute, int> routes;
  for (uint32_t seed = 1; seed <= 120; ++seed) {
    SCOPED_TRACE("seed " + std::to_string(seed));
    std::mt19937 random(seed * 104729);
    std::vector<kf::Text> note;
    const auto count = 6 + random() % 14;
    for (uint32_t k = 0; k < count; ++k) note.push_back(lines[random() % lines.size()]);
    note.push_back(u", milk @ home");  // at least one find line with two readings
    const ResolveSettings settings{.inlineFormattingDisabled = random() % 5 == 0};
    EditSession session(kf::joinLines(note), settings);
    for (int step = 0; step < 12; ++step) {
      SCOPED_TRACE("step " + std::to_string(step));
      const auto line = static_cast<int64_t>(random() % session.lineCount());
      const kf::Text& current = session.line(line);
      kf::Text replacement;
      switch (random() % 4) {
        case 0: {
          const auto space = current.rfind(u' ');
          replacement = space == kf::Text::npos ? current + u" milk" : current.substr(0, space);
          break;
        }
        case 1:
          replacement = lines[random() % lines.size()];
          break;
        default:
          replacement = current + typed[random() % typed.size()];
      }
      session.edit(line, replacement);
      if (::testing::Test::HasFatalFailure()) return;
    }
    for (const auto& [route, routeCount] : session.routes) routes[route] += routeCount;
  }
  EXPECT_GT(routes[ExtractRoute::incrementalMaterialized], 200);
  EXPECT_GT(routes[ExtractRoute::full], 50);
}

// Notes with moves, write-tos, location clauses, heading removals and named blocks between many
// rules: an edit there resolves only a segment that those directives cannot reach past (grown
// over every clause that reaches into it or out of it), and must end where a full resolve ends.
void checkEditsInNotesWithReachingDirectives(bool handOver) {
  // Rules often; moves (14), write-tos (15), clauses (8-11), heading removals (12), negations,
  // named blocks; no find lines, which take their own roads.
  const std::vector<uint32_t> kinds{0,  1,  2,  2,  2,  3,  4,  5,  6,  7,  8,  9,  10,
                                    11, 12, 13, 14, 14, 15, 15, 17, 18, 20, 21, 22, negationKind};
  const std::vector<kf::Text> typed = {u" milk", u" @ Home", u" @ Work", u" bob", u" @ Run"};
  const auto reaches = [](const kf::Text& line) {
    return line.starts_with(u"> ") || line.starts_with(u". ") ||
           (line.find(u" @ ") != kf::Text::npos && !line.starts_with(u"+ "));
  };
  int constrainedSegments = 0;
  int constrainedEdits = 0;
  for (uint32_t seed = 1; seed <= 200; ++seed) {
    SCOPED_TRACE("seed " + std::to_string(seed));
    std::mt19937 random(seed * 15485863);
    std::vector<kf::Text> lines;
    const auto count = 20 + random() % 50;
    for (uint32_t k = 0; k < count; ++k) {
      const uint32_t kind = kinds[random() % kinds.size()];
      if (kind == 18) {
        const kf::Text name = random() % 2 ? u"++ Run" : u"++ Trip";
        for (const kf::Text& member :
             {name, kf::Text(u"+ buy milk"), kf::Text(u"+ call bob"), kf::Text(u"++")}) {
          lines.push_back(member);
        }
      } else {
        lines.push_back(generatedLine(kind, nullptr, random));
      }
    }
    const ResolveSettings settings{.completionDeletesTask = random() % 3 == 0};
    EditSession session(kf::joinLines(lines), settings, handOver);
    for (int step = 0; step < 12; ++step) {
      SCOPED_TRACE("step " + std::to_string(step));
      const auto line = static_cast<int64_t>(random() % session.lineCount());
      const kf::Text& current = session.line(line);
      kf::Text replacement;
      switch (random() % 5) {
        case 0: {
          const auto space = current.rfind(u' ');
          replacement = space == kf::Text::npos ? current + u" milk" : current.substr(0, space);
          break;
        }
        case 1:
          replacement = generatedLine(kinds[random() % kinds.size()], nullptr, random);
          break;
        default:
          replacement = current + typed[random() % typed.size()];
      }
      bool constrained = false;
      for (std::size_t k = 0; k < session.lineCount(); ++k) {
        constrained = constrained || reaches(session.line(static_cast<int64_t>(k)));
      }
      const int segmentsBefore = session.segments;
      session.edit(line, replacement);
      if (::testing::Test::HasFatalFailure()) return;
      if (constrained) {
        ++constrainedEdits;
        constrainedSegments += session.segments - segmentsBefore;
      }
    }
  }
  // Most edits fall in notes that reach past their rules, and many of those still resolve only a
  // segment.
  EXPECT_GT(constrainedEdits, 1500);
  EXPECT_GT(constrainedSegments, 300);
}

TEST(IncrementalResolveDifferential, editsInNotesWithReachingDirectivesEqualAFullResolve) {
  checkEditsInNotesWithReachingDirectives(false);
}

// The same with the state handed over: a segment run starts from the moved seed.
TEST(IncrementalResolveDifferential,
     editsInNotesWithReachingDirectivesEqualAFullResolveWithTheStateHandedOver) {
  checkEditsInNotesWithReachingDirectives(true);
}

// Typing in the headings of notes whose moves, write-tos and location clauses reach past their
// rules: a heading's words are read by every clause below that names them, by moves and
// write-tos that take it as their destination, and by the items of its section past the rules
// after it. The edits keep each heading a heading (words typed, dropped, swapped for another
// heading's words) and now and then type elsewhere; each must end where a full resolve ends,
// with the state borrowed and handed over.
void checkTypingInHeadingsOfNotesWithReachingDirectives(bool handOver) {
  // Headings (0, 1), rules (2), tasks, completions with clauses (8-11), moves (14), write-tos
  // (15), completions naming a heading's words ("+ word @ word", 20); no heading removals.
  const std::vector<uint32_t> kinds{0, 0, 1, 1, 2, 2, 3, 4, 5, 7, 8, 9, 10, 11, 14, 14, 15, 15, 20};
  const std::vector<kf::Text> headingWords = {u"Home", u"Work", u"Shopping list", u"milk",
                                              u"Home milk"};
  const std::vector<kf::Text> typed = {u" milk", u" list", u"s", u" bob"};
  int headingEdits = 0;
  int headingSegments = 0;
  for (uint32_t seed = 1; seed <= 160; ++seed) {
    SCOPED_TRACE("seed " + std::to_string(seed));
    std::mt19937 random(seed * 7727);
    std::vector<kf::Text> lines;
    const auto count = 12 + random() % 40;
    for (uint32_t k = 0; k < count; ++k) {
      lines.push_back(generatedLine(kinds[random() % kinds.size()], nullptr, random));
    }
    lines.push_back(u"# Work");
    const ResolveSettings settings{.completionDeletesTask = random() % 3 == 0};
    EditSession session(kf::joinLines(lines), settings, handOver);
    for (int step = 0; step < 14; ++step) {
      SCOPED_TRACE("step " + std::to_string(step));
      std::vector<int64_t> headings;
      for (int64_t k = 0; k < static_cast<int64_t>(session.lineCount()); ++k) {
        if (session.line(k).starts_with(u"# ")) headings.push_back(k);
      }
      const bool inHeading = !headings.empty() && random() % 4 != 0;
      const int64_t line = inHeading ? headings[random() % headings.size()]
                                     : static_cast<int64_t>(random() % session.lineCount());
      const kf::Text& current = session.line(line);
      kf::Text replacement;
      if (!inHeading) {
        replacement = current + typed[random() % typed.size()];
      } else if (const auto space = current.rfind(u' '); random() % 3 == 0 && space > 1) {
        replacement = current.substr(0, space);
      } else if (random() % 2 == 0) {
        replacement = u"# " + headingWords[random() % headingWords.size()];
      } else {
        replacement = current + typed[random() % typed.size()];
      }
      const int segmentsBefore = session.segments;
      session.edit(line, replacement);
      if (::testing::Test::HasFatalFailure()) return;
      if (inHeading) {
        ++headingEdits;
        headingSegments += session.segments - segmentsBefore;
      }
    }
  }
  // Many heading edits resolve only a segment, and many others the whole note.
  EXPECT_GT(headingSegments, 300);
  EXPECT_LT(headingSegments, headingEdits - 100);
}

TEST(IncrementalResolveDifferential,
     typingInHeadingsOfNotesWithReachingDirectivesEqualsAFullResolve) {
  checkTypingInHeadingsOfNotesWithReachingDirectives(false);
}

TEST(IncrementalResolveDifferential,
     typingInHeadingsOfNotesWithReachingDirectivesEqualsAFullResolveWithTheStateHandedOver) {
  checkTypingInHeadingsOfNotesWithReachingDirectives(true);
}

// Headings renamed above moves that stand past a rule, in notes a clause keeps off the
// convergence roads: a move records the words of the heading it moves an item under (its own
// section's, which a rule ends, or its destination's, one of its window), and no clause names
// the renamed heading. Each resolves only a segment and ends where a full resolve ends.
TEST(IncrementalResolveDifferential, headingsRenamedOverMovesPastTheirRulesEqualAFullResolve) {
  struct Case {
    const char* name;
    const char16_t* note;
    int64_t line;
    const char16_t* replacement;
  };
  const Case cases[] = {
      {.name = "a move into its own section past a rule",
       .note = u"# Home\n+ buy milk\n~\n+ call bob\n> + call\n- tea @ Shop\n",
       .line = 0,
       .replacement = u"# Homes"},
      {.name = "a move into its own section past two rules",
       .note = u"# Home\n~\n+ rent\n~\n+ call bob\n> + call\n# Work\n+ tea\n- tea @ Shop\n",
       .line = 0,
       .replacement = u"# Work"},
      {.name = "a move with a destination past a rule",
       .note = u"# Home\n~\n# Work\n+ call bob\n> + call @ Work\n- tea @ Shop\n",
       .line = 0,
       .replacement = u"# Work"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    for (const bool handOver : {false, true}) {
      EditSession session(c.note, {}, handOver);
      session.edit(c.line, c.replacement);
      if (::testing::Test::HasFatalFailure()) return;
      EXPECT_EQ(session.segments, 1);
    }
  }
}

// Letters typed in a heading whose section takes in items from past a rule: a heading removal
// further down re-parents the items below it in the removed section under the nearest heading
// above that stays, wherever that heading is, so those items show the typed heading's words.
// The edits type in that heading, make or unmake a heading between, or remove one there. The
// notes hold no move, write-to or location clause, and one a negation, which keeps a ledger of
// the re-parenting. Each resolve, with the state borrowed and handed over, ends where a full
// resolve ends.
TEST(IncrementalResolveDifferential, typingInAHeadingThatTakesInRemovedSectionsEqualsAFullResolve) {
  struct Step {
    int64_t line;
    const char16_t* replacement;
  };
  struct Case {
    const char* name;
    const char16_t* note;
    std::vector<Step> steps;
  };
  const Case cases[] = {
      {.name = "a removed section one rule below",
       .note = u"# Home\n+ buy milk\n~\n# Work\n+ call bob\n_ # Work\n+ rent\n",
       .steps = {{0, u"# Homes"}, {0, u"# Home"}, {0, u"# Hom"}}},
      {.name = "a removed section two rules below",
       .note = u"# Home\n+ buy milk\n~\n+ tea\n~\n# Work\n_ # Work\n+ rent\n+ call bob\n",
       .steps = {{0, u"# Home list"}, {0, u"# Home lis"}}},
      {.name = "the removal above a rule, the section's items below it",
       .note = u"# Home\n~\n# Work\n+ call bob\n_ # Work\n+ rent\n~\n+ tea\n",
       .steps = {{0, u"# Homes"}, {3, u"+ call bobs"}, {0, u"# Home"}}},
      {.name = "a heading between that is removed too",
       .note = u"# Home\n~\n# Shop\n+ jam\n_ # Shop\n~\n# Work\n_ # Work\n+ rent\n",
       .steps = {{0, u"# Homes"}, {2, u"# Shops"}, {0, u"# Home"}}},
      {.name = "a heading made and unmade above the rule",
       .note = u"# Home\n+ buy milk\n~\n# Work\n+ call bob\n_ # Work\n+ rent\n",
       .steps = {{1, u"# buy milk"}, {1, u"# buy milks"}, {1, u"+ buy milk"}}},
      {.name = "a heading above the rule removed and kept again",
       .note = u"# Home\n# Shop\n+ jam\n+ tea\n~\n# Work\n_ # Work\n+ rent\n",
       .steps = {{3, u"_ # Shop"}, {0, u"# Homes"}, {3, u"+ tea"}}},
      {.name = "a negation beside the removal",
       .note = u"# Home\n+ buy milk\n- buy\n_ - buy\n~\n# Work\n_ # Work\n+ rent\n",
       .steps = {{0, u"# Homes"}, {0, u"# Home"}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    for (const bool handOver : {false, true}) {
      SCOPED_TRACE(handOver ? "handed over" : "kept");
      for (const bool deletes : {false, true}) {
        EditSession session(c.note, {.completionDeletesTask = deletes}, handOver);
        for (const Step& step : c.steps) {
          session.edit(step.line, step.replacement);
          if (::testing::Test::HasFatalFailure()) return;
        }
      }
    }
  }
}

// Edits that once left the tree behind its output.
TEST(IncrementalResolveDifferential, editsFoundByTheGeneratorStayEqual) {
  struct Case {
    const char* name;
    const char16_t* note;
    int64_t line;
    const char16_t* replacement;
  };
  const Case cases[] = {
      // The convergence run winds the move back and resolves it again onto the edited task,
      // which no affected completion line names: the move's item must still be written.
      {.name = "a move resolved again below a task edit",
       .note = u"$ key=bob\n+ call\n/ buy rent\n+ rent @ call\n\n# Home\n# Home\n> + milk\n"
               u". + milk milk @ Shopping list\n+ milk call\n- bob\n",
       .line = 3,
       .replacement = u"+ rent @ call milk"},
      // The removal's location clause let it reach past the rule above it; without the clause
      // the note allows a segment run, but the item it had removed lies outside the segment.
      {.name = "a removal that loses its location clause",
       .note = u"# Home\n+ buy rent\n~ bob\n_ + buy @ Home\n+ rent\n~ bob\n+ bob\n",
       .line = 3,
       .replacement = u"_ + buy @"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    for (const bool deletes : {false, true}) {
      EditSession session(c.note, {.completionDeletesTask = deletes});
      session.edit(c.line, c.replacement);
    }
  }
}

// Typing in a section of a note whose other sections negate directives: a segment run keeps a
// negation ledger only when its own segment holds a removal that names a directive kind, so the
// edits below type next to one, away from one, and make or unmake one inside the segment. Each
// resolve, with the state borrowed and handed over, ends where a full resolve ends.
TEST(IncrementalResolveDifferential, typingBesideNegationsInOtherSectionsEqualsAFullResolve) {
  struct Step {
    int64_t line;
    const char16_t* replacement;
  };
  struct Case {
    const char* name;
    const char16_t* note;
    std::vector<Step> steps;
  };
  const Case cases[] = {
      {.name = "a negation in the section above",
       .note = u"+ buy milk\n- buy\n_ - buy\n~\n+ call bob\n+ call mum\n- call bob\n~\n+ rent\n",
       .steps = {{5, u"+ call bob"}, {4, u"+ call bobs"}, {6, u"- call"}, {4, u"+ call bob"}}},
      {.name = "a negation in the section below",
       .note = u"+ call bob\n+ call mum\n- call\n~\n+ buy milk\n- buy\n_ - buy\n",
       .steps = {{1, u"+ call bob"}, {2, u"- call bob"}, {0, u"+ call"}, {2, u"- mum"}}},
      {.name = "a negation made and unmade in the typed section",
       .note = u"+ buy milk\n- buy\n_ - buy\n~\n+ call bob\n- call\n+ rent\n~\n+ milk\n",
       .steps = {{6, u"_ - call"},
                 {4, u"+ call bobs"},
                 {6, u"_ - cal"},
                 {6, u"+ rent"},
                 {4, u"+ call bob"}}},
      {.name = "negations in every section",
       .note = u"+ buy\n- buy\n_ - buy\n~\n+ tea\n- tea\n_ - tea\n~\n+ jam\n- jam\n_ - jam\n",
       .steps = {{4, u"+ teas"}, {8, u"+ jams"}, {5, u"- teas"}, {9, u"- milk"}}},
  };
  int segments = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    for (const bool handOver : {false, true}) {
      for (const bool deletes : {false, true}) {
        EditSession session(c.note, {.completionDeletesTask = deletes}, handOver);
        for (const Step& step : c.steps) {
          session.edit(step.line, step.replacement);
          if (::testing::Test::HasFatalFailure()) return;
        }
        segments += session.segments;
      }
    }
  }
  // The edits are meant for the segment road: it must have been taken.
  EXPECT_GT(segments, 0);
}

}  // namespace
}  // namespace kestrow::resolution
