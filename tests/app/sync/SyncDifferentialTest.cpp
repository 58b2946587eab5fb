// Random edit sequences fed through noteEdit and then a sync: whatever fast path the engine takes,
// each applied result must equal a fresh engine's full recompute of the same text, and the kept
// per-item subhashes must equal a full re-hash of the same items.

#include <deque>
#include <functional>
#include <map>
#include <random>
#include <set>
#include <string>

#include <gtest/gtest.h>

#include "app/sync/NodeRenderSubhash.h"
#include "app/sync/SyncEngine.h"
#include "core/document/DocumentNode.h"
#include "core/formatting/InlineSegment.h"
#include "core/resolution/incremental/ResolutionFingerprint.h"
#include "core/resolution/tree/NoteLinkResolving.h"
#include "platform/base/Hasher.h"
#include "platform/base/Lines.h"
#include "platform/base/PerfRecorder.h"
#include "platform/base/Text.h"
#include "tests/app/sync/SyncTestSupport.h"
#include "tests/app/sync/support/SyncRecomputeCompare.h"
#include "tests/support/CorpusNotes.h"

namespace kestrow::sync {
namespace {

using namespace synctest;

Lines splitText(const kf::Text& text) {
  Lines lines;
  for (const kf::TextView line : kf::splitLinesLf(text)) lines.emplace_back(line);
  return lines;
}

// Lines of every kind the markup knows, to paste and to type into.
const std::vector<kf::Text> fragments = {
    u"# Plans",
    u"## Errands",
    u"+ Book the dentist",
    u"+ Email the landlord about the boiler",
    u"+ Water the tomatoes {$ due=2026-05-14}",
    u"* Dinner with Priya",
    u"Plain words about the week ahead.",
    u"A paragraph with a link to [[Garden Journal]] and more.",
    u"Measured twic^e",
    u"^ Source: the manual",
    u"- Book the dentist",
    u"_ + Water the tomatoes",
    u"> + Book the dentist @ Plans",
    u". + Call the plumber @ Errands",
    u", dentist | doctor",
    u", landlord",
    u"~",
    u"~ Archive",
    u"_ ~",
    u"```",
    u"let x = 1",
    u"```",
    u"-- Weekly",
    u"Crème brûlée 🍮 for 𝄞 Sunday",
    u"line with a carriage return\r",
    u"",
};

// Lines whose directives reach no further than their rules, which a resolve may answer around
// an edit.
const std::vector<kf::Text> localFragments = {
    u"# Plans",
    u"## Errands",
    u"+ Book the dentist",
    u"+ Email the landlord",
    u"* Dinner with Priya",
    u"Plain words about the week ahead.",
    u"- Book the dentist",
    u"~",
    u"Crème brûlée 🍮 for 𝄞 Sunday",
    u"",
};

// A note made of `count` random fragments of `from`, seeded.
kf::Text generatedNote(std::mt19937& random, int count,
                       const std::vector<kf::Text>& from = fragments) {
  Lines lines;
  for (int i = 0; i < count; ++i) {
    lines.push_back(from[random() % from.size()]);
  }
  return joined(lines) + u"\n";
}

struct Edit {
  document::EditEvent event;
  Lines after;
};

// One editor edit of `lines`: mostly typing (one character in place), sometimes a split, a join,
// a paste of fragments or a deletion.
Edit randomEdit(std::mt19937& random, const Lines& lines, int64_t sequence) {
  const auto pick = [&](std::size_t n) { return static_cast<int64_t>(random() % n); };
  const int64_t line = pick(lines.size());
  const kf::Text& old = lines[static_cast<std::size_t>(line)];
  Edit edit;
  edit.event.fromLine = line;
  edit.event.toLine = line;
  const int kind = static_cast<int>(random() % 10);
  static const std::u16string typed = u"ab x^é🍮[]\r";
  if (kind < 6) {
    // Typing or deleting one code unit; a surrogate pair is kept whole.
    kf::Text text = old;
    std::size_t at = text.empty() ? 0 : static_cast<std::size_t>(pick(text.size() + 1));
    while (at > 0 && at < text.size() && (text[at] & 0xFC00) == 0xDC00) --at;
    if (!text.empty() && random() % 3 == 0 && at < text.size()) {
      const std::size_t width = (text[at] & 0xFC00) == 0xD800 ? 2 : 1;
      text.erase(at, width);
    } else {
      const std::size_t choice = static_cast<std::size_t>(pick(typed.size()));
      if ((typed[choice] & 0xFC00) == 0xD800) {
        text.insert(at, typed.substr(choice, 2));
      } else if ((typed[choice] & 0xFC00) == 0xDC00) {
        text.insert(at, typed.substr(choice - 1, 2));
      } else {
        text.insert(at, 1, typed[choice]);
      }
    }
    edit.event.newLines = {text};
  } else if (kind == 6) {
    // Return in the middle of a line.
    std::size_t at = static_cast<std::size_t>(pick(old.size() + 1));
    while (at > 0 && at < old.size() && (old[at] & 0xFC00) == 0xDC00) --at;
    edit.event.newLines = {old.substr(0, at), old.substr(at)};
  } else if (kind == 7 && line + 1 < std::ssize(lines)) {
    edit.event.toLine = line + 1;
    edit.event.newLines = {old + lines[static_cast<std::size_t>(line + 1)]};
  } else if (kind == 8) {
    edit.event.newLines = {old};
    const int count = 1 + static_cast<int>(random() % 3);
    for (int i = 0; i < count; ++i) {
      edit.event.newLines.push_back(fragments[random() % fragments.size()]);
    }
  } else {
    edit.event.newLines = {fragments[random() % fragments.size()]};
  }
  edit.after = lines;
  edit.after.erase(edit.after.begin() + edit.event.fromLine,
                   edit.after.begin() + edit.event.toLine + 1);
  edit.after.insert(edit.after.begin() + edit.event.fromLine, edit.event.newLines.begin(),
                    edit.event.newLines.end());
  edit.event.totalLinesAfter = std::ssize(edit.after);
  edit.event.sequence = sequence;
  return edit;
}

// Resolves every link target whose name starts with a capital letter; the vault's note list
// never changes. Counts the targets it is asked about and keeps what each note links to.
class FakeLinkResolver final : public resolution::NoteLinkResolving {
 public:
  formatting::NoteLinkResolution resolve(kf::TextView target) override {
    ++asked;
    if (target.empty() || target[0] < u'A' || target[0] > u'Z') return {};
    return {formatting::NoteLinkResolution::Resolved{.vaultPath = kf::Text(target) + u".kestrow"}};
  }
  void recordOutgoing(kf::TextView source, const std::set<kf::Text>& targets) override {
    recorded[kf::Text(source)] = targets;
  }
  int64_t generation() const override { return 7; }

  int64_t asked = 0;
  std::map<kf::Text, std::set<kf::Text>> recorded;
};

// One character typed into a random line, where a key of a typing burst lands.
Edit typedCharacter(std::mt19937& random, const Lines& lines, int64_t sequence) {
  const std::size_t line = random() % lines.size();
  static const std::u16string typed = u"ab x";
  kf::Text text = lines[line];
  std::size_t at = static_cast<std::size_t>(random() % (text.size() + 1));
  while (at > 0 && at < text.size() && (text[at] & 0xFC00) == 0xDC00) --at;
  text.insert(at, 1, typed[random() % typed.size()]);
  Edit edit;
  edit.event.fromLine = static_cast<int64_t>(line);
  edit.event.toLine = static_cast<int64_t>(line);
  edit.event.newLines = {text};
  edit.event.sequence = sequence;
  edit.after = lines;
  edit.after[line] = std::move(text);
  edit.event.totalLinesAfter = std::ssize(edit.after);
  return edit;
}

// A line-count edit at a heading (a line starting with "#", else any line): a paste whose first
// line joins the heading's, Return inside it, its level changed or the heading made a plain line
// with a Return, or a heading made of another line with a Return.
Edit headingLineEdit(std::mt19937& random, const Lines& lines, int64_t sequence) {
  std::vector<std::size_t> headings;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    if (lines[i].starts_with(u"#")) headings.push_back(i);
  }
  const bool atHeading = !headings.empty() && random() % 3 != 0;
  const std::size_t line =
      atHeading ? headings[random() % headings.size()] : random() % lines.size();
  const kf::Text& old = lines[line];
  Edit edit;
  edit.event.fromLine = static_cast<int64_t>(line);
  edit.event.toLine = static_cast<int64_t>(line);
  const int kind = atHeading ? static_cast<int>(random() % 4) : 4;
  if (kind == 0) {
    edit.event.newLines = {old + u" and more", fragments[random() % fragments.size()],
                           fragments[random() % fragments.size()]};
  } else if (kind == 1) {
    const std::size_t at = 1 + random() % old.size();
    edit.event.newLines = {old.substr(0, at), old.substr(at)};
  } else if (kind == 2) {
    edit.event.newLines = {old.starts_with(u"##") ? old.substr(1) : u"#" + old, u""};
  } else if (kind == 3) {
    const std::size_t words = old.find_first_not_of(u"# ");
    edit.event.newLines = {words == kf::Text::npos ? kf::Text() : old.substr(words), u""};
  } else {
    edit.event.newLines = {u"# " + old, u"+ A task below"};
  }
  edit.after = lines;
  edit.after.erase(edit.after.begin() + edit.event.fromLine);
  edit.after.insert(edit.after.begin() + edit.event.fromLine, edit.event.newLines.begin(),
                    edit.event.newLines.end());
  edit.event.totalLinesAfter = std::ssize(edit.after);
  edit.event.sequence = sequence;
  return edit;
}

using EditMaker = Edit (*)(std::mt19937&, const Lines&, int64_t);

struct Run {
  bool async = false;
  markup::ParseFlags flags;
  bool links = false;
  // Before some syncs a run is started whose result is not applied: an edit lands while it
  // resolves, or a second sync comes before it finishes.
  bool discards = false;
};

// Runs a resolve as soon as it is handed over, or keeps it while `holding`.
class HoldingHandoff final : public resolution::ResolveHandoff {
 public:
  void runInBackground(std::function<void()> job) override {
    if (holding) {
      held.push_back(std::move(job));
    } else {
      job();
    }
  }
  void runOnMain(std::function<void()> job) override { job(); }
  void release() {
    holding = false;
    while (!held.empty()) {
      std::function<void()> job = std::move(held.front());
      held.pop_front();
      job();
    }
  }

  bool holding = false;
  std::deque<std::function<void()>> held;
};

class SyncDifferential : public ::testing::TestWithParam<Run> {
 protected:
  // Edits `text` `steps` times, syncing after every one to three edits, and checks each result.
  void exercise(const kf::Text& path, const kf::Text& start, std::mt19937& random, int steps,
                EditMaker makeEdit = randomEdit) {
    Lines lines = splitText(start);
    SyncResult first = engine.syncSynchronous(path, start, disabled, parseFlags(), 0);
    int64_t sequence = 0;
    for (int step = 0; step < steps; ++step) {
      const int edits = 1 + static_cast<int>(random() % 3);
      for (int i = 0; i < edits; ++i) {
        Edit edit = makeEdit(random, lines, sequence);
        engine.noteEdit(path, edit.event);
        lines = std::move(edit.after);
        ++sequence;
      }
      // The live document counts the edits it applied; that is the sequence the editor passes.
      const auto appliedSequence = [&] {
        return engine.lastDoc(path) != nullptr
                   ? std::optional<uint64_t>((*engine.lastDoc(path))->lastAppliedSequence())
                   : std::nullopt;
      };
      const SyncEngine::PathCounters before = engine.pathCounters();
      std::optional<SyncResult> recalling;
      if (GetParam().discards && random() % 2 == 0) {
        std::optional<SyncResult> discarded;
        handoff.holding = true;
        const kf::TaskHandle held = startSync(discarded, path, joined(lines), appliedSequence());
        kf::FakeMainLoopClock::settle();
        // A reused resolution answers at once, without a run to hold.
        const bool resolving = !handoff.held.empty();
        kf::TaskHandle second;
        if (random() % 3 == 0) {
          second = startSync(recalling, path, joined(lines), appliedSequence());
          kf::FakeMainLoopClock::settle();
        } else {
          // One to three edits while the run is off the main thread: the state it gives back
          // is moved by all of them.
          const int during = 1 + static_cast<int>(random() % 3);
          for (int i = 0; i < during; ++i) {
            Edit edit = makeEdit(random, lines, sequence);
            engine.noteEdit(path, edit.event);
            lines = std::move(edit.after);
            ++sequence;
          }
        }
        handoff.release();
        ASSERT_TRUE(kf::turnMainLoopUntil(
            [&] { return held.isFinished() && (!second || second.isFinished()); }, 30.0));
        if (resolving) {
          EXPECT_FALSE(discarded->nodesChanged);
        }
      }
      const kf::Text text = joined(lines);
      kf::PerfRecorder recorder;
      SyncResult result =
          recalling ? std::move(*recalling) : syncOnce(path, text, appliedSequence(), &recorder);
      // The editor records the note list's generation once it has applied a result.
      if (GetParam().links) engine.recordNoteLinkGeneration(path, links.generation());
      bool parsed = false;
      for (const auto& phase : recorder.phases()) parsed = parsed || phase.name == "Parse";
      SyncEngine fresh(
          markup::PrefixMapping::defaultMapping(), [] { return nullptr; },
          [this]() -> resolution::NoteLinkResolving* {
            return GetParam().links ? &links : nullptr;
          });
      const SyncResult recomputed =
          fresh.syncSynchronous(path, text, disabled, parseFlags(), std::nullopt);
      const SyncEngine::PathCounters& after = engine.pathCounters();
      SCOPED_TRACE(::testing::Message()
                   << "step " << step << (parsed ? " parsed" : "") << " reused "
                   << after.resolveReused - before.resolveReused << " incremental "
                   << after.resolveIncremental - before.resolveIncremental << " constrained "
                   << after.resolveConstrained - before.resolveConstrained << " tail "
                   << after.tailReused - before.tailReused << " windowed "
                   << after.digestsWindowed - before.digestsWindowed << " text:\n"
                   << kf::toUtf8(text));
      expectSameResult(result, recomputed, parsed);
      expectKeptSubhashesFresh(engine, path, result);
      // Kept as the edits that made it or copied, the text of the last sync is this one.
      ASSERT_NE(engine.lastDocRawText(path), nullptr);
      EXPECT_EQ(*engine.lastDocRawText(path), text);
      if (::testing::Test::HasFailure()) return;
    }
  }

  kf::TaskHandle startSync(std::optional<SyncResult>& into, const kf::Text& path, kf::Text text,
                           std::optional<uint64_t> sequence) {
    return kf::spawnMain([this, &into, path, text = std::move(text), sequence]() -> kf::Task<> {
      into = co_await engine.sync(path, text, disabled, parseFlags(), sequence, false);
    });
  }

  SyncResult syncOnce(const kf::Text& path, const kf::Text& text, std::optional<uint64_t> sequence,
                      kf::PerfRecorder* recorder) {
    if (!GetParam().async)
      return engine.syncSynchronous(path, text, disabled, parseFlags(), sequence, recorder);
    std::optional<SyncResult> result;
    EXPECT_TRUE(synctest::runTask([&]() -> kf::Task<> {
      result = co_await engine.sync(path, text, disabled, parseFlags(), sequence, false, recorder);
    }));
    return std::move(*result);
  }

  // The flags of the run, with blocks turned off while `blocksDisabled` holds.
  markup::ParseFlags parseFlags() const {
    markup::ParseFlags flags = GetParam().flags;
    flags.blocksDisabled = flags.blocksDisabled || blocksDisabled;
    return flags;
  }

  // What `exercise` and `syncOnce` parse under: the user's disabled types and blocks switch.
  markup::ItemTypeSet disabled;
  bool blocksDisabled = false;
  HoldingHandoff handoff;
  FakeLinkResolver links;
  SyncEngine engine{
      markup::PrefixMapping::defaultMapping(), [] { return nullptr; },
      [this]() -> resolution::NoteLinkResolving* { return GetParam().links ? &links : nullptr; },
      handoff};
};

TEST_P(SyncDifferential, generatedNotesMatchAFullRecompute) {
  std::mt19937 random(20261217);
  for (int note = 0; note < 6; ++note) {
    SCOPED_TRACE(note);
    const kf::Text text = generatedNote(random, 12 + note * 6);
    exercise(u"generated" + kf::toUtf16(std::to_string(note)), text, random, 25);
    if (HasFailure()) return;
  }
  const SyncEngine::PathCounters& counters = engine.pathCounters();
  EXPECT_GT(counters.resolveReused, 0);
  EXPECT_GT(counters.resolveIncremental, 0);
  EXPECT_GT(counters.resolveConstrained, 0);
  EXPECT_GT(counters.tailReused, 0);
  EXPECT_GT(counters.projectionSpliced, 0);
  EXPECT_GT(counters.processedSpliced, 0);
  // A run after a discarded one projects every row: with half the runs following one, this
  // splice may not come up.
  if (!GetParam().discards) {
    EXPECT_GT(counters.processedSplicedFromWrites, 0);
  }
  EXPECT_GT(counters.digestsWindowed, 0);
  // Returns, joins and pastes moved the stored state with the lines, off the main thread's
  // queue or not.
  EXPECT_GT(counters.resolveLineCount, 0);
  // Those the segment around the edit could not answer had the whole note resolved off the
  // main thread, and their rows spliced all the same.
  if (GetParam().async) {
    EXPECT_GT(counters.lineCountOffMain, 0);
  }
  if (!GetParam().async) {
    EXPECT_GT(counters.rawTextFollowed, 0);
  } else {
    EXPECT_GT(counters.rawTextShared, 0);
  }
  if (GetParam().links) {
    EXPECT_GT(counters.noteLinkSkipped, 0);
    // Line-count edits walked only the nodes above the tail they left in place.
    EXPECT_GT(counters.noteLinkHeadOnly, 0);
  }
  if (GetParam().discards) {
    EXPECT_GT(counters.stateGivenBack, 0);
    EXPECT_GT(counters.aheadAdopted, 0);
    // Lines added or taken away while a run was off the main thread moved the state it gave
    // back.
    EXPECT_GT(counters.lineCountFromAhead, 0);
  }
}

TEST_P(SyncDifferential, corpusNotesMatchAFullRecompute) {
  std::mt19937 random(48);
  const std::vector<kf::Text> notes = corpus::corpusNoteTexts();
  ASSERT_FALSE(notes.empty());
  for (std::size_t i = 0; i < notes.size(); ++i) {
    SCOPED_TRACE(i);
    exercise(u"corpus" + kf::toUtf16(std::to_string(i)), notes[i], random, 8);
    if (HasFailure()) return;
  }
  EXPECT_GT(engine.pathCounters().resolveReused + engine.pathCounters().resolveIncremental, 0);
}

// A burst of letters: with discards, keys land while a run resolves off the main thread, and the
// next sync resolves from the state that run gave back, re-hashing only the rows the keys and the
// changed resolutions reach.
TEST_P(SyncDifferential, typedBurstsMatchAFullRecompute) {
  std::mt19937 random(20270102);
  for (int note = 0; note < 8; ++note) {
    SCOPED_TRACE(note);
    const kf::Text text =
        generatedNote(random, 16 + note * 8, note % 2 == 0 ? fragments : localFragments);
    exercise(u"typed" + kf::toUtf16(std::to_string(note)), text, random, 30, typedCharacter);
    if (HasFailure()) return;
  }
  EXPECT_GT(engine.pathCounters().resolveIncremental, 0);
  if (GetParam().discards) {
    EXPECT_GT(engine.pathCounters().stateGivenBack, 0);
    EXPECT_GT(engine.pathCounters().aheadWindowed, 0);
    // Their results went to the items the runs wrote, not to every item of the tree.
    EXPECT_GT(engine.pathCounters().aheadTreeWrittenAcross, 0);
  }
}

// A heading's text names its section, which moves, section-scoped finds and removals may read:
// typing in a heading, with and without such directives, and with the name coming to hold a
// clause, ceasing to, or neither, must leave what a full recompute of the text gives.
TEST_P(SyncDifferential, headingEditsMatchAFullRecompute) {
  const Lines plain = {u"# Plans",          u"+ Book the dentist", u"## Errands",
                       u"+ Call the plumber", u"+ Fix the dentist chair", u"~",
                       u"## Later",          u"+ Water the tomatoes", u"- Book the dentist"};
  const auto with = [&](std::initializer_list<kf::Text> extra) {
    Lines lines = plain;
    lines.insert(lines.end(), extra);
    return lines;
  };
  struct Case {
    const char* name;
    Lines note;
  };
  const std::vector<Case> notes = {
      {"no section names", plain},
      {"moves", with({u". + Call the plumber @ Errands", u"> + Water the tomatoes @ Plans"})},
      // The completion finds the chair only by the text the find shows.
      {"scoped find",
       with({u", dentist | zebra @ Errands", u", plumber | fixer", u"- zebra"})},
      {"scoped find and move",
       with({u", dentist | doctor @ Errands", u". + Book the dentist @ Errands"})},
      {"scoped find removal", with({u", dentist | doctor", u"_ , dentist @ Errands"})},
      // A completion reaches the tasks of its own section, by the text the find shows them
      // with: the names decide which tasks are shown so, and so which are completed.
      {"scoped find read by completions",
       {u"# Plans", u"+ Book the dentist", u"## Errands", u"+ Fix the dentist chair",
        u"- Fix the zebra chair", u"~", u"## Later", u"+ Call the dentist", u"- Call the zebra",
        u", dentist | zebra @ Errands"}},
  };
  // Line 2 is "## Errands", line 6 "## Later".
  struct HeadingEdit {
    int64_t line;
    kf::Text text;
  };
  const std::vector<HeadingEdit> edits = {
      {2, u"## Errandxs"},   // stops holding "Errands"
      {2, u"## Errands x"},  // still holds it
      {6, u"## Laterx"},     // a heading no clause names
      {6, u"## Errands too"}, // comes to hold it
      {0, u"# Plan"},        // stops holding "Plans"
  };
  int noteIndex = 0;
  for (const Case& note : notes) {
    for (const HeadingEdit& edit : edits) {
      SCOPED_TRACE(::testing::Message() << note.name << ", line " << edit.line << " to "
                                        << kf::toUtf8(edit.text));
      const kf::Text path = u"headings" + kf::toUtf16(std::to_string(noteIndex++));
      Lines lines = note.note;
      engine.syncSynchronous(path, joined(lines), {}, GetParam().flags, 0);
      int64_t sequence = 0;
      // The edit and then its undoing, each typed and synced as the editor does; then both
      // typed before one sync, which finds the heading touched but as it was.
      const kf::Text original = lines[static_cast<std::size_t>(edit.line)];
      const std::vector<std::vector<kf::Text>> syncs = {
          {edit.text}, {original}, {edit.text, original}};
      for (const std::vector<kf::Text>& typedTexts : syncs) {
        for (const kf::Text& typed : typedTexts) {
          document::EditEvent event{
              .fromLine = edit.line, .toLine = edit.line, .newLines = {typed}};
          event.totalLinesAfter = std::ssize(lines);
          event.sequence = sequence++;
          engine.noteEdit(path, event);
          lines[static_cast<std::size_t>(edit.line)] = typed;
        }
        const kf::Text text = joined(lines);
        const auto* live = engine.lastDoc(path);
        const std::optional<uint64_t> applied =
            live != nullptr ? std::optional<uint64_t>((*live)->lastAppliedSequence())
                            : std::nullopt;
        const SyncResult result = syncOnce(path, text, applied, nullptr);
        SyncEngine fresh(
            markup::PrefixMapping::defaultMapping(), [] { return nullptr; },
            [this]() -> resolution::NoteLinkResolving* {
              return GetParam().links ? &links : nullptr;
            });
        const SyncResult recomputed =
            fresh.syncSynchronous(path, text, {}, GetParam().flags, std::nullopt);
        expectSameResult(result, recomputed, false);
        expectKeptSubhashesFresh(engine, path, result);
        if (HasFailure()) return;
      }
    }
  }
  // The edits took the single-edit routes, not a parse of the whole text.
  EXPECT_GT(engine.pathCounters().resolveIncremental, 0);
  // A heading typed back as it was kept the stored output, and the stored rows but its own,
  // the rows of its section among them.
  EXPECT_GT(engine.pathCounters().projectionSpliced, 0);
}

// Pastes joining a heading's line, Returns inside headings, headings whose level changed, that
// turned into plain lines or were made of other lines: the rows of the sections retitled below
// the edit are hashed again, and everything must read as a full recompute of the text has it.
TEST_P(SyncDifferential, lineEditsAtHeadingsMatchAFullRecompute) {
  std::mt19937 random(20270103);
  for (int note = 0; note < 6; ++note) {
    SCOPED_TRACE(note);
    const kf::Text text =
        generatedNote(random, 14 + note * 6, note % 2 == 0 ? fragments : localFragments);
    exercise(u"headingLines" + kf::toUtf16(std::to_string(note)), text, random, 12,
             headingLineEdit);
    if (HasFailure()) return;
  }
  EXPECT_GT(engine.pathCounters().sectionsRetitled, 0);
}

// Returns, joins and pastes around note links, with links above and below the edit and inside
// a block: the links the edit adds, takes away or renames, and those it only moves, must read
// as a full recompute of the text has them, also on a second line-count edit after the first.
TEST_P(SyncDifferential, lineEditsAroundNoteLinksMatchAFullRecompute) {
  const Lines note = {u"# Plans",
                      u"See [[Garden Journal]] first.",
                      u"+ Book the dentist",
                      u"```",
                      u"let x = 1",
                      u"```",
                      u"> Quote with [[Reading List]]",
                      u"Plain words about the week ahead.",
                      u"+ Ask about [[lowercase note]]",
                      u"@ photos/2026/IMG_1234.jpg",
                      u"Closing words with [[Garden Journal]] again."};
  struct Case {
    const char* name;
    document::EditEvent event;
  };
  const std::vector<Case> cases = {
      {"Return splitting a link line",
       {.fromLine = 1, .toLine = 1, .newLines = {u"See [[Garden", u" Journal]] first."}}},
      {"Return after a link line", {.fromLine = 1, .toLine = 1, .newLines = {note[1], u""}}},
      {"a new line with a link",
       {.fromLine = 2, .toLine = 2, .newLines = {note[2], u"Now [[Seed Catalogue]] too"}}},
      {"a link line joined into the one above",
       {.fromLine = 0, .toLine = 1, .newLines = {note[0] + note[1]}}},
      {"a link renamed across a split",
       {.fromLine = 6, .toLine = 6, .newLines = {u"> Quote with [[Other", u"List]]"}}},
      {"a line split inside a block",
       {.fromLine = 4, .toLine = 4, .newLines = {u"let x", u" = [[Garden Journal]]"}}},
      {"a paste of lines with links and media",
       {.fromLine = 7,
        .toLine = 7,
        .newLines = {note[7], u"+ Read [[Reading List]]", u"@ scans/2026/receipt-1.pdf",
                     u"With [[missing one]] and [[Garden Journal]]"}}},
      {"the lines of two links taken away",
       {.fromLine = 6, .toLine = 8, .newLines = {u"Plain again"}}},
      {"a block opened above the links",
       {.fromLine = 2, .toLine = 2, .newLines = {note[2], u"```"}}},
  };
  int noteIndex = 0;
  for (const Case& edit : cases) {
    SCOPED_TRACE(edit.name);
    const kf::Text path = u"linkEdits" + kf::toUtf16(std::to_string(noteIndex++));
    Lines lines = note;
    engine.syncSynchronous(path, joined(lines), {}, GetParam().flags, 0);
    if (GetParam().links) engine.recordNoteLinkGeneration(path, links.generation());
    const auto renamedLast = [&] {
      const int64_t last = std::ssize(lines) - 1;
      kf::Text renamed = lines.back();
      renamed.replace(renamed.find(u"[[Garden"), 8, u"[[garden");
      return document::EditEvent{.fromLine = last, .toLine = last, .newLines = {renamed}};
    };
    for (int64_t sequence = 0; sequence < 3; ++sequence) {
      // The case's edit, Return at the end of the first line and a link on the new one, then
      // the link of the last line (moved by both) renamed by typing.
      document::EditEvent event =
          sequence == 0   ? edit.event
          : sequence == 1 ? document::EditEvent{.fromLine = 0,
                                                .toLine = 0,
                                                .newLines = {lines[0], u"[[Garden Journal]]"}}
                          : renamedLast();
      Lines after = lines;
      after.erase(after.begin() + event.fromLine, after.begin() + event.toLine + 1);
      after.insert(after.begin() + event.fromLine, event.newLines.begin(), event.newLines.end());
      event.totalLinesAfter = std::ssize(after);
      event.sequence = sequence;
      engine.noteEdit(path, event);
      lines = std::move(after);
      const kf::Text text = joined(lines);
      const auto* live = engine.lastDoc(path);
      const std::optional<uint64_t> applied =
          live != nullptr ? std::optional<uint64_t>((*live)->lastAppliedSequence()) : std::nullopt;
      const SyncResult result = syncOnce(path, text, applied, nullptr);
      if (GetParam().links) engine.recordNoteLinkGeneration(path, links.generation());
      SyncEngine fresh(
          markup::PrefixMapping::defaultMapping(), [] { return nullptr; },
          [this]() -> resolution::NoteLinkResolving* {
            return GetParam().links ? &links : nullptr;
          });
      const SyncResult recomputed =
          fresh.syncSynchronous(path, text, {}, GetParam().flags, std::nullopt);
      SCOPED_TRACE(kf::toUtf8(text));
      expectSameResult(result, recomputed, false);
      expectKeptSubhashesFresh(engine, path, result);
      if (HasFailure()) return;
    }
  }
  EXPECT_GT(engine.pathCounters().lineSpliced, 0);
  if (GetParam().links) {
    EXPECT_GT(engine.pathCounters().noteLinkHeadOnly, 0);
  }
}

// Words typed in place on lines without links leave the last note-link pass's findings those
// of the note as it stands: a Return typed after them walks only the nodes above its tail, as
// one typed right after a pass does, and a link typed in place is still answered afresh.
TEST_P(SyncDifferential, editsAfterWordsTypedAwayFromLinksMatchAFullRecompute) {
  if (!GetParam().links) GTEST_SKIP() << "only a run resolving note links passes over them";
  const kf::Text path = u"wordsThenReturn";
  Lines lines = {u"# Plans", u"See [[Garden Journal]] first.", u"Plain words",
                 u"+ Ask about [[lowercase note]]", u"Closing words with [[Garden Journal]]."};
  engine.syncSynchronous(path, joined(lines), {}, GetParam().flags, 0);
  engine.recordNoteLinkGeneration(path, links.generation());
  struct Step {
    const char* name;
    document::EditEvent event;
    int64_t skipped;   // passes skipped by the step
    int64_t headOnly;  // passes over the head alone
  };
  const std::vector<Step> steps = {
      {"words typed on a plain line",
       {.fromLine = 2, .toLine = 2, .newLines = {u"Plain words typed"}},
       1,
       0},
      {"more words on the plain line",
       {.fromLine = 2, .toLine = 2, .newLines = {u"Plain words typed on"}},
       1,
       0},
      {"Return after them",
       {.fromLine = 2, .toLine = 2, .newLines = {u"Plain words typed on", u""}},
       0,
       1},
      // The first letter on a blank line changes its kind: the tree takes it as a window.
      {"a word on the new line", {.fromLine = 3, .toLine = 3, .newLines = {u"new"}}, 0, 1},
      {"more words on it", {.fromLine = 3, .toLine = 3, .newLines = {u"new words"}}, 1, 0},
      // Answered afresh, on its own line: the nodes around it stand.
      {"a link typed in place",
       {.fromLine = 3, .toLine = 3, .newLines = {u"new words [[Reading List]]"}},
       0,
       1},
      {"Return above the links", {.fromLine = 0, .toLine = 0, .newLines = {lines[0], u""}}, 0, 1},
  };
  for (std::size_t k = 0; k < steps.size(); ++k) {
    const Step& step = steps[k];
    SCOPED_TRACE(step.name);
    document::EditEvent event = step.event;
    Lines after = lines;
    after.erase(after.begin() + event.fromLine, after.begin() + event.toLine + 1);
    after.insert(after.begin() + event.fromLine, event.newLines.begin(), event.newLines.end());
    event.totalLinesAfter = std::ssize(after);
    event.sequence = static_cast<int64_t>(k);
    const SyncEngine::PathCounters before = engine.pathCounters();
    engine.noteEdit(path, event);
    lines = std::move(after);
    const kf::Text text = joined(lines);
    const auto* live = engine.lastDoc(path);
    const std::optional<uint64_t> applied =
        live != nullptr ? std::optional<uint64_t>((*live)->lastAppliedSequence()) : std::nullopt;
    const SyncResult result = syncOnce(path, text, applied, nullptr);
    engine.recordNoteLinkGeneration(path, links.generation());
    SyncEngine fresh(
        markup::PrefixMapping::defaultMapping(), [] { return nullptr; },
        [this]() -> resolution::NoteLinkResolving* { return &links; });
    SCOPED_TRACE(kf::toUtf8(text));
    expectSameResult(result, fresh.syncSynchronous(path, text, {}, GetParam().flags, std::nullopt),
                     false);
    EXPECT_EQ(engine.pathCounters().noteLinkSkipped - before.noteLinkSkipped, step.skipped);
    EXPECT_EQ(engine.pathCounters().noteLinkHeadOnly - before.noteLinkHeadOnly, step.headOnly);
    if (HasFailure()) return;
  }
}

// Line-count edits in the middle and at the end of a note with links above and below them,
// inside a block, and runs of edits before one sync: each pass walks only the nodes the edits
// replaced, between those above and below them that the last pass saw, and its answers and the
// links it records for the note are those of a full recompute.
TEST_P(SyncDifferential, lineEditsBetweenNoteLinksWalkOnlyWhatTheyReplaced) {
  if (!GetParam().links) GTEST_SKIP() << "only a run resolving note links passes over them";
  const kf::Text path = u"betweenLinks";
  Lines lines = {u"# Plans",
                 u"See [[Garden Journal]] first.",
                 u"Plain words",
                 u"+ Read [[Reading List]]",
                 u"Plain words",
                 u"Notes on [[Garden Journal]]",
                 u"\"\" Quoted",
                 u"A quote with [[Seed Catalogue]]",
                 u"Another quoted line.",
                 u"And [[Reading List]] once more",
                 u"\"\"",
                 u"Plain words in the middle",
                 u"+ Ask about [[Workout Log]]",
                 u"Plain words",
                 u"More on [[Garden Journal]]",
                 u"Plain words",
                 u"+ Last [[Reading List]] task",
                 u"Closing words"};
  engine.syncSynchronous(path, joined(lines), {}, GetParam().flags, 0);
  engine.recordNoteLinkGeneration(path, links.generation());
  using Event = document::EditEvent;
  struct Step {
    const char* name;
    std::vector<Event> events;  // applied in turn, then one sync
    int64_t asked;              // the link targets the pass asks about
  };
  const std::vector<Step> steps = {
      {"Return after a plain line in the middle",
       {{.fromLine = 11, .toLine = 11, .newLines = {u"Plain words in the middle", u""}}},
       0},
      {"a line with a link pasted in the middle",
       {{.fromLine = 13,
         .toLine = 13,
         .newLines = {u"+ Ask about [[Workout Log]]", u"Now [[Seed Catalogue]] too"}}},
       2},
      // The block's inner items are walked again, its two links among them.
      {"Return inside the block",
       {{.fromLine = 7, .toLine = 7, .newLines = {u"A quote with", u"[[Seed Catalogue]] split"}}},
       2},
      {"the only link to a note taken away with a line",
       {{.fromLine = 14, .toLine = 15, .newLines = {u"+ Ask about it"}}},
       0},
      // The nodes from the first edit's to the second's: the links on lines 4 to 20 after both.
      {"Return near the top and a paste near the end",
       {{.fromLine = 2, .toLine = 2, .newLines = {u"Plain words", u""}},
        {.fromLine = 18,
         .toLine = 18,
         .newLines = {u"Plain words", u"pasted [[Garden Journal]]", u"and [[Inbox Zero]]"}}},
       7},
      {"lines pasted at the end of the note",
       {{.fromLine = 22,
         .toLine = 22,
         .newLines = {u"Closing words", u"+ [[Reading List]] again", u"[[Garden Journal]]"}}},
       2},
      // A link renamed in place, then Return below it: the nodes from the renamed one's on.
      {"a link renamed and a Return below it",
       {{.fromLine = 6, .toLine = 6, .newLines = {u"Notes on [[Garden Diary]]"}},
        {.fromLine = 13, .toLine = 13, .newLines = {u"Plain words in the middle", u""}}},
       3},
      {"Return after the first link line",
       {{.fromLine = 1, .toLine = 1, .newLines = {u"See [[Garden Journal]] first.", u""}}},
       1},
      // Words edited in place: the tree keeps no record, the edits the sync followed do.
      {"a link renamed in place",
       {{.fromLine = 1, .toLine = 1, .newLines = {u"See [[Garden Diary]] first."}}},
       1},
      {"two links renamed in place before one sync",
       {{.fromLine = 1, .toLine = 1, .newLines = {u"See [[Garden Journal]] first."}},
        {.fromLine = 5, .toLine = 5, .newLines = {u"+ Read [[Reading Log]]"}}},
       2},
  };
  int64_t sequence = 0;
  for (const Step& step : steps) {
    SCOPED_TRACE(step.name);
    for (Event event : step.events) {
      Lines after = lines;
      after.erase(after.begin() + event.fromLine, after.begin() + event.toLine + 1);
      after.insert(after.begin() + event.fromLine, event.newLines.begin(), event.newLines.end());
      event.totalLinesAfter = std::ssize(after);
      event.sequence = sequence++;
      engine.noteEdit(path, event);
      lines = std::move(after);
    }
    const kf::Text text = joined(lines);
    SCOPED_TRACE(kf::toUtf8(text));
    const SyncEngine::PathCounters before = engine.pathCounters();
    const int64_t askedBefore = links.asked;
    const auto* live = engine.lastDoc(path);
    const std::optional<uint64_t> applied =
        live != nullptr ? std::optional<uint64_t>((*live)->lastAppliedSequence()) : std::nullopt;
    const SyncResult result = syncOnce(path, text, applied, nullptr);
    engine.recordNoteLinkGeneration(path, links.generation());
    EXPECT_EQ(engine.pathCounters().noteLinkHeadOnly - before.noteLinkHeadOnly, 1);
    EXPECT_EQ(links.asked - askedBefore, step.asked);
    FakeLinkResolver freshLinks;
    SyncEngine fresh(
        markup::PrefixMapping::defaultMapping(), [] { return nullptr; },
        [&]() -> resolution::NoteLinkResolving* { return &freshLinks; });
    expectSameResult(result, fresh.syncSynchronous(path, text, {}, GetParam().flags, std::nullopt),
                     false);
    EXPECT_EQ(links.recorded[path], freshLinks.recorded[path]);
    if (HasFailure()) return;
  }
}

// One editor edit of `lines`: old lines `from`…`to` replaced by `newLines`.
Edit lineEdit(const Lines& lines, int64_t from, int64_t to, Lines newLines, int64_t sequence) {
  Edit edit;
  edit.event = {.fromLine = from, .toLine = to, .newLines = std::move(newLines)};
  edit.after = lines;
  edit.after.erase(edit.after.begin() + from, edit.after.begin() + to + 1);
  edit.after.insert(edit.after.begin() + from, edit.event.newLines.begin(),
                    edit.event.newLines.end());
  edit.event.totalLinesAfter = std::ssize(edit.after);
  edit.event.sequence = sequence;
  return edit;
}

// The user turned item types or blocks off: a line typed as one of them is a plain paragraph in
// a full parse, and must be one in the tree the edits reach in place too, whatever route each
// edit takes (one line's words, a window of lines, lines inside a block).
TEST_P(SyncDifferential, editsUnderDisabledTypesMatchAFullRecompute) {
  using markup::ItemType;
  struct LineChange {
    int64_t from;
    int64_t to;
    Lines newLines;
  };
  struct Case {
    const char* name;
    markup::ItemTypeSet disabled;
    bool blocksDisabled = false;
    Lines note;
    std::vector<LineChange> changes;
  };
  const Lines note = {u"# Plans",   u"Plain words", u"+ Book the dentist", u"```",
                      u"let x = 1", u"```",         u"- Book the dentist"};
  const std::vector<Case> cases = {
      {"a task typed on a new line with tasks off",
       {ItemType::task},
       false,
       note,
       {{1, 1, {u"Plain words", u""}}, {2, 2, {u"+ buy milk"}}}},
      {"a plain line edited into a task with tasks off",
       {ItemType::task},
       false,
       note,
       {{1, 1, {u"+ Plain words"}}, {1, 1, {u"+ Plain words x"}}}},
      {"a task's words and a completion typed with tasks off",
       {ItemType::task},
       false,
       note,
       {{2, 2, {u"+ Book the dentist x"}}, {6, 6, {u"- Book the dentist x"}}}},
      {"a heading typed and edited with headings off",
       {ItemType::heading},
       false,
       note,
       {{0, 0, {u"# Plans x"}}, {1, 1, {u"## Errands"}}, {1, 1, {u"## Errands x"}}}},
      {"a heading pasted with tasks and headings off",
       {ItemType::task, ItemType::heading},
       false,
       note,
       {{1, 1, {u"Plain words", u"## Errands", u"+ buy milk"}}}},
      // With tasks off "++" opens no block; the code block's lines are taken raw either way.
      {"doubled task prefixes and a code block with tasks off",
       {ItemType::task},
       false,
       {u"++", u"+ one", u"```", u"let x", u"```", u"++"},
       {{1, 1, {u"+ one x"}}, {3, 3, {u"+ buy milk", u"+ two"}}, {6, 6, {u"++ G"}}}},
      {"a fence typed with blocks off",
       {},
       true,
       note,
       {{1, 1, {u"```"}}, {1, 1, {u"```js"}}, {6, 6, {u"++"}}}},
  };
  int noteIndex = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    disabled = c.disabled;
    blocksDisabled = c.blocksDisabled;
    const kf::Text path = u"disabled" + kf::toUtf16(std::to_string(noteIndex++));
    Lines lines = c.note;
    engine.syncSynchronous(path, joined(lines), disabled, parseFlags(), 0);
    int64_t sequence = 0;
    for (const LineChange& change : c.changes) {
      Edit edit = lineEdit(lines, change.from, change.to, change.newLines, sequence++);
      engine.noteEdit(path, edit.event);
      lines = std::move(edit.after);
      const kf::Text text = joined(lines);
      SCOPED_TRACE(kf::toUtf8(text));
      const auto* live = engine.lastDoc(path);
      ASSERT_NE(live, nullptr);
      // Each edit was taken in place: the live tree, not a parse, is what is compared.
      EXPECT_FALSE((*live)->isDirty());
      const SyncResult result = syncOnce(path, text, (*live)->lastAppliedSequence(), nullptr);
      SyncEngine fresh(
          markup::PrefixMapping::defaultMapping(), [] { return nullptr; },
          [this]() -> resolution::NoteLinkResolving* {
            return GetParam().links ? &links : nullptr;
          });
      expectSameResult(
          result, fresh.syncSynchronous(path, text, disabled, parseFlags(), std::nullopt), false);
      if (HasFailure()) return;
    }
  }
  // Random edits of every kind of line under each setting.
  std::mt19937 random(20270103);
  const std::vector<std::pair<markup::ItemTypeSet, bool>> settings = {
      {{ItemType::task}, false}, {{ItemType::heading, ItemType::completion}, false}, {{}, true}};
  for (const auto& [types, blocksOff] : settings) {
    disabled = types;
    blocksDisabled = blocksOff;
    const kf::Text path = u"disabledRandom" + kf::toUtf16(std::to_string(noteIndex++));
    exercise(path, generatedNote(random, 24), random, 15);
    if (HasFailure()) return;
  }
}

// The disabled types changed while the note stayed open: the tree read under the old ones is not
// the text's tree any more, and the next sync must read the text under the new ones, even with
// every edit already applied to the live tree.
TEST_P(SyncDifferential, syncUnderOtherDisabledTypesRereadsTheText) {
  using markup::ItemType;
  const kf::Text path = u"switched";
  Lines lines = {u"# Plans", u"+ Book the dentist", u"Plain words"};
  engine.syncSynchronous(path, joined(lines), {}, parseFlags(), 0);
  Edit edit = lineEdit(lines, 2, 2, {u"Plain words", u"+ buy milk"}, 0);
  engine.noteEdit(path, edit.event);
  lines = std::move(edit.after);
  const kf::Text text = joined(lines);
  for (const markup::ItemTypeSet& types :
       {markup::ItemTypeSet{ItemType::task}, markup::ItemTypeSet{ItemType::task, ItemType::heading},
        markup::ItemTypeSet{}}) {
    disabled = types;
    const auto* live = engine.lastDoc(path);
    ASSERT_NE(live, nullptr);
    const SyncResult result = syncOnce(path, text, (*live)->lastAppliedSequence(), nullptr);
    SyncEngine fresh(
        markup::PrefixMapping::defaultMapping(), [] { return nullptr; },
        [this]() -> resolution::NoteLinkResolving* { return GetParam().links ? &links : nullptr; });
    expectSameResult(
        result, fresh.syncSynchronous(path, text, disabled, parseFlags(), std::nullopt), false);
    if (HasFailure()) return;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Paths, SyncDifferential,
    ::testing::Values(Run{.async = false, .flags = {}}, Run{.async = true, .flags = {}},
                      Run{.async = false, .flags = {.completionDeletesTask = true}},
                      Run{.async = true, .flags = {}, .links = true},
                      Run{.async = true, .flags = {}, .discards = true}),
    [](const ::testing::TestParamInfo<Run>& info) {
      return std::string(info.param.async ? "async" : "sync") +
             (info.param.flags.completionDeletesTask ? "Deleting" : "") +
             (info.param.links ? "Links" : "") + (info.param.discards ? "Discarding" : "");
    });

}  // namespace
}  // namespace kestrow::sync
