// Typing in notes full of directives: each keystroke resolves incrementally, and the engine then
// re-projects, re-derives and re-hashes only the rows the resolve can have changed. Each result
// must equal a fresh engine's full recompute of the same text, the kept subhashes a full
// re-hash, and the lists of a result the caller still holds must not change under later
// keystrokes.

#include <random>
#include <string>

#include <gtest/gtest.h>

#include "app/sync/SyncEngine.h"
#include "core/document/DocumentNode.h"
#include "core/resolution/tree/ResolverProbes.h"
#include "platform/base/Lines.h"
#include "platform/base/PerfRecorder.h"
#include "platform/base/Text.h"
#include "tests/app/sync/support/SyncRecomputeCompare.h"

namespace kestrow::sync {
namespace sync_incremental_rows_test {

using namespace synctest;

// Tasks and the directives that act on them (completions, moves, write-tos, removals, finds),
// under headings, with footnotes and a block: typing into any of them changes what the
// directives decide.
const std::vector<kf::Text> fragments = {
    u"# Plans",
    u"## Errands",
    u"+ Book the dentist",
    u"+ Email the landlord about the boiler",
    u"+ Water the tomatoes",
    u"+ Call the plumber",
    u"* Dinner with Priya",
    u"Plain words about the week ahead.",
    u"Measured twic^e",
    u"^ Source: the manual",
    u"- Book the dentist",
    u"- Water",
    u"_ + Water the tomatoes",
    u"> + Book the dentist @ Plans",
    u". + Call the plumber @ Errands",
    u", dentist | doctor",
    u", landlord",
    u"~",
    u"~ Archive",
    u"```",
    u"let x = 1",
    u"```",
};

TEST(SyncIncrementalRows, typingMatchesAFullRecomputeAndLeavesHeldResultsAlone) {
  std::mt19937 random(7826);
  SyncEngine engine = synctest::plainEngine();
  for (int note = 0; note < 8; ++note) {
    SCOPED_TRACE(note);
    const kf::Text path = u"note" + kf::toUtf16(std::to_string(note));
    Lines lines;
    // Every other note has no moves or write-tos, so that typing can also keep it within the
    // segments between its rules.
    while (std::ssize(lines) < 30 + note * 8) {
      const kf::Text& fragment = fragments[random() % fragments.size()];
      if (note % 2 == 1 && (fragment.starts_with(u">") || fragment.starts_with(u"."))) continue;
      lines.push_back(fragment);
    }
    HeldResult held(engine.syncSynchronous(path, joined(lines), {}, {}, 0));
    int64_t sequence = 0;
    for (int step = 0; step < 30; ++step) {
      // One character typed at the end of a line or taken off it, or an inner prefix pasted after
      // a directive's own (which can change what it targets): an edit in place.
      const auto line = static_cast<int64_t>(random() % lines.size());
      kf::Text& edited = lines[static_cast<std::size_t>(line)];
      const int kind = static_cast<int>(random() % 4);
      if (edited.size() > 2 && kind == 0) {
        edited.pop_back();
      } else if (edited.size() > 2 && kind == 1) {
        static const std::vector<kf::Text> prefixes = {u"+ ", u"~ ", u"_ ", u"#"};
        edited.insert(2, prefixes[random() % prefixes.size()]);
      } else {
        edited.push_back(u"aex s"[random() % 5]);
      }
      // What a walk over every item answers for the gate, after the edit.
      const document::DocumentNode* before = engine.lastDoc(path)->get();
      engine.noteEdit(path, document::EditEvent{.fromLine = line,
                                                .toLine = line,
                                                .newLines = {edited},
                                                .totalLinesAfter = std::ssize(lines),
                                                .sequence = sequence++});
      const kf::Text text = joined(lines);
      const document::DocumentNode& live = **engine.lastDoc(path);
      const bool expectEligible =
          &live == before &&
          (resolution::isSegmentEligible(live) || resolution::hasOnlyTaskAndRuleDirectives(live));
      const SyncEngine::PathCounters countersBefore = engine.pathCounters();
      kf::PerfRecorder recorder;
      SyncResult result = engine.syncSynchronous(
          path, text, {}, {}, (*engine.lastDoc(path))->lastAppliedSequence(), &recorder);
      // A sync that parsed the text (the edit changed the note's structure) answers with the
      // parser's processed items; the others derive them from the tree.
      bool parsed = false;
      for (const auto& phase : recorder.phases()) parsed = parsed || phase.name == "Parse";
      SyncEngine fresh = synctest::plainEngine();
      const SyncResult recomputed = fresh.syncSynchronous(path, text, {}, {}, std::nullopt);
      SCOPED_TRACE(::testing::Message() << "step " << step << " line " << line << " text:\n"
                                        << kf::toUtf8(text));
      // The gate's kept census answers as the walk does.
      const SyncEngine::PathCounters& countersAfter = engine.pathCounters();
      if (countersAfter.resolveIncremental > countersBefore.resolveIncremental) {
        EXPECT_EQ(countersAfter.resolveConstrained - countersBefore.resolveConstrained,
                  expectEligible ? 0 : 1);
      }
      expectSameResult(result, recomputed, parsed);
      expectKeptSubhashesFresh(engine, path, result);
      // The result held since an earlier step keeps its lists as they were.
      held.expectUnchanged();
      if (HasFailure()) return;
      // Every third step the caller lets go of what it held and holds the new result.
      if (step % 3 == 0) {
        held = HeldResult(std::move(result));
      }
    }
  }
  const SyncEngine::PathCounters& counters = engine.pathCounters();
  EXPECT_GT(counters.resolveIncremental, 100);
  EXPECT_GT(counters.incrementalRowsSpliced, 50);
  // Both answers of the gate came up.
  EXPECT_GT(counters.resolveConstrained, 0);
  EXPECT_GT(counters.resolveIncremental - counters.resolveConstrained, 0);
}

// A heading renamed makes the rows of its section afresh although no edit reached them: the
// footnote pairs stay the stored ones unless one of those rows, holding a sentinel or being a
// definition, came to be left out of pairing or back in (a removal that reads the section's
// name). Each rename and its undoing must leave the pairs a full recompute gives.
TEST(SyncIncrementalRows, aHeadingRenamedOverFootnotesInItsSectionMatchesAFullRecompute) {
  const Lines plain = {u"# Plans",
                       u"+ Book the dentist^",
                       u"## Errands",
                       u"+ Call the plumber^",
                       u"Measured twic^e",
                       u"^ Source: the plumber",
                       u"\"\" Quoted",
                       u"^ A quoted definition",
                       u"\"\"",
                       u"~",
                       u"## Later",
                       u"+ Fix the chair^",
                       u"^ Source: the manual",
                       u"^ Source: the chair"};
  const auto with = [&](std::initializer_list<kf::Text> extra) {
    Lines lines = plain;
    lines.insert(lines.end(), extra);
    return lines;
  };
  const struct Note {
    const char* name;
    Lines lines;
  } notes[] = {
      {"no directives", plain},
      {"a move into the section", with({u". + Fix the chair @ Errands"})},
      {"a removal of the section's task", with({u"_ + Call the plumber @ Errands"})},
      {"a scoped find removal", with({u", plumber | fixer @ Errands", u"_ , plumber @ Errands"})},
  };
  const struct Rename {
    int64_t line;
    kf::Text text;
  } renames[] = {{2, u"## Errandsx"}, {2, u"## Errands x"}, {10, u"## Errands"}, {0, u"# Plan"}};
  int noteIndex = 0;
  for (const Note& note : notes) {
    for (const Rename& rename : renames) {
      SCOPED_TRACE(::testing::Message() << note.name << ", line " << rename.line << " to "
                                        << kf::toUtf8(rename.text));
      const kf::Text path = u"footnotes" + kf::toUtf16(std::to_string(noteIndex++));
      SyncEngine engine = synctest::plainEngine();
      Lines lines = note.lines;
      static_cast<void>(engine.syncSynchronous(path, joined(lines), {}, {}, 0));
      const kf::Text original = lines[static_cast<std::size_t>(rename.line)];
      int64_t sequence = 0;
      for (const kf::Text& typed : {rename.text, original}) {
        lines[static_cast<std::size_t>(rename.line)] = typed;
        engine.noteEdit(path, document::EditEvent{.fromLine = rename.line,
                                                  .toLine = rename.line,
                                                  .newLines = {typed},
                                                  .totalLinesAfter = std::ssize(lines),
                                                  .sequence = sequence++});
        const kf::Text text = joined(lines);
        const SyncResult result = engine.syncSynchronous(
            path, text, {}, {}, (*engine.lastDoc(path))->lastAppliedSequence());
        const SyncResult recomputed =
            synctest::plainEngine().syncSynchronous(path, text, {}, {}, std::nullopt);
        expectSameResult(result, recomputed, false);
        expectKeptSubhashesFresh(engine, path, result);
        if (HasFailure()) return;
      }
    }
  }
}

}  // namespace sync_incremental_rows_test
}  // namespace kestrow::sync
