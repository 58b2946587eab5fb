/*
 * Checks on small handwritten notes which directive lines the closure names after an edit, along
 * with the word, reach and key helpers. ClosureQuestion resolves the note before the edit for the
 * previous result, builds the index and structures from the note after it, and puts the question
 * with or without them. An answer is a set of line numbers, where an empty set means that nothing
 * is affected and no value means that the closure gave up. Entry ids equal line numbers
 * throughout, so a test can name one line as both changed line and changed id.
 */
#include <cstdint>
#include <memory>
#include <optional>
#include <set>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include <gtest/gtest.h>

#include "core/resolution/incremental/ConvergenceClosure.h"
#include "core/resolution/incremental/VerdictRefs.h"
#include "core/resolution/run/ResolutionRun.h"
#include "tests/core/resolution/ResolutionFixture.h"

namespace kestrow::resolution::ResolutionCore {
namespace {

using markup::ItemType;
using testing::Entry;
using testing::item;
using testing::task;
using Words = std::vector<kf::Text>;
using Lines = std::optional<std::set<int64_t>>;

Entry completion(int64_t line, kf::Text words) {
  return item(line, ItemType::completion, std::move(words));
}

// The target is the kind of line the directive acts on. The default word matches a task such as
// "buy milk", so a test can tell whether words or target decided.
Entry directive(int64_t line, ItemType type, ItemType target, kf::Text words = u"buy") {
  Entry entry = item(line, type, std::move(words));
  entry.completionTarget = target;
  return entry;
}

TEST(ConvergenceClosure, wordTestTakesWordsOrDisplayWordsInOrder) {
  struct Case {
    const char* name;
    Words query;
    Words words;
    std::optional<Words> display;
    bool matches;
  };
  // In the first case "bu" takes "buy", "fresh" is passed over and "mi" takes "milk". In the
  // third, "buy" is used up by the first "b", which leaves nothing for the second. An empty query
  // matches nothing, even where words are present.
  const Case cases[] = {
      {"prefixes in order", {u"bu", u"mi"}, {u"buy", u"fresh", u"milk"}, {}, true},
      {"out of order", {u"milk", u"buy"}, {u"buy", u"milk"}, {}, false},
      {"one word serves one query word", {u"b", u"b"}, {u"buy"}, {}, false},
      {"display words when the words fail", {u"pay"}, {u"xyz"}, Words{u"pay", u"rent"}, true},
      {"display words when there are no words", {u"pay"}, {}, Words{u"pay"}, true},
      {"empty query", {}, {u"buy"}, Words{u"buy"}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(isPrefixOrderMatch(c.query, c.words, c.display), c.matches);
  }
}

TEST(ConvergenceClosure, aDirectiveReachesOnlyTheLinesBetweenItsRuleAndItself) {
  const std::vector<int64_t> rules{3, 10};
  struct Case {
    int64_t directive;
    int64_t candidate;
    bool reaches;
  };
  const Case cases[] = {{2, 0, true}, {2, 2, false}, {2, 5, false},  {8, 3, false},
                        {8, 4, true}, {8, 2, false}, {12, 11, true}, {12, 9, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.directive << " -> " << c.candidate);
    EXPECT_EQ(directiveReaches(c.directive, c.candidate, rules), c.reaches);
  }
}

TEST(ConvergenceClosure, exactWordsKeysKeepWordBoundaries) {
  EXPECT_EQ(exactWordsKey({}), u"");
  EXPECT_EQ(exactWordsKey({u"buy"}), u"buy");
  // Words joined with nothing between them would give "buymilk" twice here, and "abc" twice in the
  // next check, so different word lists would share one key.
  EXPECT_NE(exactWordsKey({u"buy", u"milk"}), exactWordsKey({u"buymilk"}));
  EXPECT_NE(exactWordsKey({u"a", u"bc"}), exactWordsKey({u"ab", u"c"}));
}

// With or without what a document keeps between runs: the slow form rebuilds the maps from the
// entries, the fast one reads the kept structures and verdict references.
enum class Form { rebuilt, kept };

// One closure question over a note: `before` resolved gives the previous result, `after` is the
// note with the edit made.
class ClosureQuestion {
 public:
  ClosureQuestion(const std::vector<Entry>& before, std::vector<Entry> after)
      : after_(std::move(after)),
        prior_(resolve(before, RunOptions<int>{})),
        displayText_(makeDisplayText(false, memo_)) {
    std::vector<TaskIndex<int>::Candidate> tasks;
    for (const auto& entry : after_) {
      if (entry.type == ItemType::task) {
        // Display words are set only for an entry that has display content. Otherwise they stay
        // empty as an optional, which is different from an empty list of words.
        tasks.push_back({.id = entry.id,
                         .line = entry.line,
                         .words = markup::Tokenizer::foldedWords(entry.content),
                         .displayWords = entry.displayContent()
                                             ? std::optional(markup::Tokenizer::foldedWords(
                                                   *entry.displayContent()))
                                             : std::nullopt});
      }
    }
    taskIndex_ = TaskIndex<int>(std::move(tasks));
    structures_ = buildDirectiveStructures(after_, displayText_);
    // Pairs the references of the previous result with the index and structures of the edited
    // note, so both must be built before this.
    refs_ = buildVerdictRefs(prior_.primaryRefs, &structures_, &taskIndex_);
    // Collected in the order of the entries, so the lines ascend as long as a test lists its note
    // from top to bottom.
    ruleLines_ = [&] {
      std::vector<int64_t> lines;
      for (const auto& entry : after_) {
        if (entry.type == ItemType::horizontalRule) lines.push_back(entry.line);
      }
      return lines;
    }();
  }

  Lines ask(Form form, const std::set<int64_t>& changedLines,
            const std::unordered_set<int>& changedIds) {
    // The three pointers to kept data stay unset for the rebuilt form, and that is all that
    // separates the two forms.
    ClosureRequest<int> request{.entries = after_,
                                .prior = prior_,
                                .changedDirectiveLines = changedLines,
                                .changedCandidateIDs = changedIds,
                                .ruleLines = ruleLines_,
                                .directiveWordsToCache = wordsToCache_,
                                .displayText = displayText_};
    if (form == Form::kept) {
      request.taskIndex = &taskIndex_;
      request.directiveStructures = &structures_;
      request.verdictRefs = &refs_;
    }
    return convergenceClosure(request);
  }

  // The same answer from both forms.
  Lines askBoth(const std::set<int64_t>& changedLines, const std::unordered_set<int>& changedIds) {
    // The kept answer is the one returned, so a caller's expectation checks that form directly and
    // the rebuilt form through the comparison.
    const Lines kept = ask(Form::kept, changedLines, changedIds);
    EXPECT_EQ(ask(Form::rebuilt, changedLines, changedIds), kept);
    return kept;
  }

  // Open to changes so that a test can alter the previous result before asking. The verdict
  // references were built in the constructor and do not follow such a change, so only the rebuilt
  // form fits a question asked after it.
  ResolutionResult<int>& prior() { return prior_; }
  const std::unordered_map<int, Words>& wordsToCache() const { return wordsToCache_; }

 private:
  std::vector<Entry> after_;
  ResolutionResult<int> prior_;
  // Must stay declared before displayText_, which is made from it: members are initialized in
  // declaration order, whatever order the constructor lists.
  DisplayTextMemo memo_;
  TextTransform displayText_;
  TaskIndex<int> taskIndex_;
  MaintainedDirectiveStructures<int> structures_;
  MaintainedVerdictRefs<int> refs_;
  std::vector<int64_t> ruleLines_;
  // Filled by the closure through the request and not cleared between questions, so after askBoth
  // it holds what either form added.
  std::unordered_map<int, Words> wordsToCache_;
};

TEST(ConvergenceClosure, anEditThatTouchesNoTaskOrDirectiveAffectsNothing) {
  const std::vector<Entry> note{task(0, u"buy milk"), item(1, ItemType::bullet, u"notes"),
                                completion(2, u"buy")};
  ClosureQuestion question(note, note);
  // The answer has to be an empty set, not a missing one: the closure did its work and found
  // nothing.
  EXPECT_EQ(question.askBoth({1}, {1}), (std::set<int64_t>{}));
}

// A completes T1; B takes T2, the open "buy" task left; C takes T3, the open "bread" task left;
// D names something else. Rewording A frees T1, which B may take, freeing T2 for C.
TEST(ConvergenceClosure, followsTheChainOfFreedTasks) {
  const std::vector<Entry> before{task(0, u"buy milk"),   task(1, u"buy bread"),
                                  task(2, u"bread roll"), completion(3, u"buy milk"),
                                  completion(4, u"buy"),  completion(5, u"bread"),
                                  completion(6, u"pay")};
  std::vector<Entry> after = before;
  after[3].content = u"zzz";
  ClosureQuestion question(before, after);
  EXPECT_EQ(question.askBoth({3}, {}), (std::set<int64_t>{3, 4, 5}));
  // The rebuilt maps computed the directive words; they go back into the document.
  EXPECT_EQ(question.wordsToCache().at(3), Words{u"zzz"});
}

TEST(ConvergenceClosure, aRuleBetweenTaskAndDirectiveCutsTheChain) {
  for (const bool ruled : {true, false}) {
    SCOPED_TRACE(ruled);
    std::vector<Entry> before{task(0, u"pay rent"), item(1, ItemType::bullet, u"x"),
                              completion(2, u"buy")};
    if (ruled) before[1] = item(1, ItemType::horizontalRule, u"");
    std::vector<Entry> after = before;
    after[0].content = u"buy milk";
    ClosureQuestion question(before, after);
    // The completion held nothing before, as "buy" does not match "pay rent". It is reached
    // through the task's new words, and only when no rule lies between them.
    EXPECT_EQ(question.askBoth({0}, {0}), ruled ? std::set<int64_t>{} : std::set<int64_t>{2});
  }
}

TEST(ConvergenceClosure, aTaskThatStopsBeingATaskFreesItsDirective) {
  const std::vector<Entry> before{task(0, u"buy milk"), completion(1, u"buy")};
  std::vector<Entry> after = before;
  after[0].type = ItemType::bullet;
  ClosureQuestion question(before, after);
  EXPECT_EQ(question.askBoth({0}, {0}), (std::set<int64_t>{1}));
}

TEST(ConvergenceClosure, aDirectiveThatBecomesATaskFreesWhatItHeld) {
  const std::vector<Entry> before{task(0, u"buy milk"), task(1, u"buy bread"),
                                  completion(2, u"buy milk"), completion(3, u"buy")};
  std::vector<Entry> after = before;
  after[2].type = ItemType::task;
  ClosureQuestion question(before, after);
  // Line 3 took task 1 while task 0 was completed; with task 0 open again it is ambiguous.
  EXPECT_EQ(question.askBoth({2}, {2}), (std::set<int64_t>{3}));
}

TEST(ConvergenceClosure, aDirectivePinnedToItsTaskWaitsForATaskWithExactlyItsWords) {
  const std::vector<Entry> before{task(0, u"buy milk"), task(1, u"pay rent"),
                                  completion(2, u"buy milk")};
  struct Case {
    const char16_t* newText;
    std::set<int64_t> affected;
  };
  const Case cases[] = {{u"buy milk now", {}}, {u"buy milk", {2}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.affected.size());
    std::vector<Entry> after = before;
    after[1].content = c.newText;
    ClosureQuestion question(before, after);
    EXPECT_EQ(question.askBoth({1}, {1}), c.affected);
  }
}

TEST(ConvergenceClosure, aTaskIsReachedThroughItsDisplayWords) {
  const std::vector<Entry> before{task(0, u"xyz"), completion(1, u"pay")};
  std::vector<Entry> after = before;
  after[0].setDisplayContent(u"pay rent");
  ClosureQuestion question(before, after);
  EXPECT_EQ(question.askBoth({0}, {0}), (std::set<int64_t>{1}));
}

TEST(ConvergenceClosure, constructsAreAlwaysAffectedAndRemovedRulesNoLongerSeparate) {
  const std::vector<Entry> before{task(0, u"pay rent"),
                                  item(1, ItemType::horizontalRule, u""),
                                  completion(2, u"buy"),
                                  directive(3, ItemType::removal, ItemType::horizontalRule, u""),
                                  directive(4, ItemType::move, ItemType::task),
                                  directive(5, ItemType::writeTo, ItemType::task, u"buy eggs"),
                                  directive(6, ItemType::move, ItemType::heading),
                                  completion(7, u"buy")};
  std::vector<Entry> after = before;
  after[0].content = u"buy milk";
  {
    ClosureQuestion question(before, after);
    // The rule still stands: the changed task reaches no completion; the constructs are in.
    EXPECT_EQ(question.ask(Form::rebuilt, {0}, {0}), (std::set<int64_t>{3, 4, 5}));
    // Kept structures that record constructs are not trusted either.
    EXPECT_EQ(question.ask(Form::kept, {0}, {0}), (std::set<int64_t>{3, 4, 5}));
  }
  ClosureQuestion question(before, after);
  question.prior().statuses[1].isRemoved = true;
  EXPECT_EQ(question.ask(Form::rebuilt, {0}, {0}), (std::set<int64_t>{2, 3, 4, 5, 7}));
}

// Directives 1..n all name task 0, which changes.
std::vector<Entry> manyDirectives(int naming, int others) {
  std::vector<Entry> note{task(0, u"buy milk")};
  // The "pay" directives do not match the task. They only raise the total from which the limit is
  // worked out.
  for (int i = 1; i <= naming + others; ++i)
    note.push_back(completion(i, i <= naming ? u"buy" : u"pay"));
  return note;
}

TEST(ConvergenceClosure, givesUpBeyondAnEighthOfTheDirectivesAndAtLeast256) {
  struct Case {
    int naming;
    int others;
    bool answers;
  };
  // The limit is the larger of 256 and an eighth of all directives. Of 300, an eighth is under 38,
  // so 256 holds: 256 affected lines get an answer and 257 do not. Of 4000, an eighth is 500, so
  // 500 get an answer and 501 do not.
  const Case cases[] = {{256, 44, true}, {257, 43, false}, {500, 3500, true}, {501, 3499, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.naming << " of " << c.naming + c.others);
    const auto note = manyDirectives(c.naming, c.others);
    ClosureQuestion question(note, note);
    // The note is the same before and after. Naming id 0 as changed is enough to reach every
    // directive that matches it.
    const Lines affected = question.ask(Form::kept, {}, {0});
    // Stops the test on a mismatch, before the size of a missing set could be read.
    ASSERT_EQ(affected.has_value(), c.answers);
    if (affected) {
      EXPECT_EQ(affected->size(), static_cast<size_t>(c.naming));
    }
  }
}

}  // namespace
}  // namespace kestrow::resolution::ResolutionCore
