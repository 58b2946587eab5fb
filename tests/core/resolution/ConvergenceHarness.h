#pragma once

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <optional>
#include <random>
#include <set>
#include <string>
#include <unordered_set>
#include <vector>

#include "core/markup/ItemType.h"
#include "core/markup/PrefixMapping.h"
#include "core/markup/Tokenizer.h"
#include "core/resolution/run/ResolutionRun.h"
#include "tests/core/resolution/ResolutionFixture.h"

// Differential checking of incremental runs: random notes, random one-line edits of the kind
// the document resolver answers with a convergence run, and the comparison of that run with a
// full run over the edited note.
namespace kestrow::resolution::testing {

using markup::ItemType;
using ResolutionCore::TaskIndex;

// How often each kind of line appears in a generated note (relative weights).
struct NoteMix {
  int tasks = 10;
  int completions = 6;
  int headings = 2;
  int rules = 1;
  int bullets = 2;
  int plainText = 1;
  int comments = 1;
  int findsAndMetadata = 1;
  // Directives whose effects every materialized convergence run re-resolves.
  int ruleRemovals = 0;
  int taskMoves = 0;
  int taskWriteTos = 0;
  // Tasks in one of a few named blocks, and the removals that can reach them.
  int blockTasks = 0;
  int itemRemovals = 0;
  int blockRemovals = 0;
  int headingRemovals = 0;
  // Removals taking back an earlier directive of each kind, among them negations of negations.
  int negations = 0;
};

// A seeded, deterministic source of notes and edits. Words come from a small vocabulary so that
// directives hit, miss and tie often.
class NoteGenerator {
 public:
  explicit NoteGenerator(uint32_t seed, NoteMix mix = {}) : random_(seed), mix_(mix) {}

  std::vector<Entry> note(int lineCount) {
    std::vector<Entry> entries;
    above_ = &entries;
    for (int line = 0; line < lineCount; ++line) entries.push_back(line_(line));
    above_ = nullptr;
    return entries;
  }

  // The note with one line's content rewritten, and sometimes its kind switched between task,
  // completion and bullet; line and identity stay. Rules, headings and the re-resolved
  // directive kinds keep their kind (editing them is not answered by a convergence run).
  struct Edit {
    std::vector<Entry> entries;
    int64_t line = 0;
    bool typeChanged = false;
  };
  Edit edit(const std::vector<Entry>& entries) {
    std::vector<size_t> editable;
    for (size_t i = 0; i < entries.size(); ++i) {
      const ItemType type = entries[i].type;
      if (type == ItemType::task || type == ItemType::completion || type == ItemType::bullet ||
          type == ItemType::plainText || type == ItemType::comment) {
        editable.push_back(i);
      }
    }
    Edit edit{.entries = entries};
    if (editable.empty()) return edit;
    Entry& target = edit.entries[editable[pick(editable.size())]];
    edit.line = target.line;
    if (chance(25)) {
      const ItemType kinds[] = {ItemType::task, ItemType::completion, ItemType::bullet};
      const ItemType next = kinds[pick(3)];
      edit.typeChanged = next != target.type;
      target.type = next;
    }
    if (edit.typeChanged) {
      target.setBlockName(std::nullopt);
      target.blockGroupId.reset();
    }
    target.content = target.type == ItemType::completion ? words(1, 2) : words(1, 3);
    target.cachedWords.reset();
    return edit;
  }

  bool chance(int percent) { return static_cast<int>(pick(100)) < percent; }

 private:
  size_t pick(size_t count) { return std::uniform_int_distribution<size_t>(0, count - 1)(random_); }

  kf::Text words(int least, int most) {
    static const char16_t* const vocabulary[] = {u"buy",  u"milk", u"call", u"bob",  u"fix",
                                                 u"bike", u"pay",  u"rent", u"read", u"Book"};
    const int count = least + static_cast<int>(pick(static_cast<size_t>(most - least + 1)));
    kf::Text text;
    for (int i = 0; i < count; ++i) {
      if (i > 0) text += u' ';
      text += vocabulary[pick(std::size(vocabulary))];
    }
    return text;
  }

  // One word, often naming a heading of the note (headings are single words).
  kf::Text word() { return words(1, 1); }

  // A target type drawn from `types`, or none now and then.
  std::optional<ItemType> targetOf(std::initializer_list<ItemType> types) {
    if (chance(15)) return std::nullopt;
    return *(types.begin() + static_cast<std::ptrdiff_t>(pick(types.size())));
  }

  Entry blockTask(int64_t line) {
    static const char16_t* const names[] = {u"milk run", u"bike shop", u"Book club"};
    Entry entry = item(line, ItemType::task, words(1, 3));
    entry.setBlockName(names[pick(std::size(names))]);
    entry.blockGroupId = entry.blockName();
    return entry;
  }

  // A removal of tasks or bullets (tasks by default), sometimes limited to a section.
  Entry itemRemoval(int64_t line) {
    Entry entry = item(line, ItemType::removal, chance(5) ? kf::Text() : words(1, 2));
    entry.completionTarget = targetOf({ItemType::task, ItemType::bullet});
    if (chance(25)) entry.setScopeLocation(word());
    return entry;
  }

  Entry blockRemoval(int64_t line) {
    Entry entry = item(line, ItemType::removal, chance(50) ? kf::Text(u"milk") : words(1, 2));
    entry.completionTarget = ItemType::task;
    entry.directiveScope = markup::DirectiveScope::block;
    return entry;
  }

  Entry headingRemoval(int64_t line) {
    Entry entry = item(line, ItemType::removal, word());
    entry.completionTarget = ItemType::heading;
    return entry;
  }

  // A move of a task, a bullet or a named block of tasks, to a heading or to its own section.
  Entry move(int64_t line) {
    Entry entry = item(line, ItemType::move, chance(5) ? kf::Text() : words(1, 2));
    entry.completionTarget = targetOf({ItemType::task, ItemType::task, ItemType::bullet});
    if (chance(20)) {
      entry.completionTarget = ItemType::task;
      entry.directiveScope = markup::DirectiveScope::block;
    }
    if (chance(60)) entry.setDestination(word());
    return entry;
  }

  // A write-to of a task (or of plain text), usually with a destination.
  Entry writeTo(int64_t line) {
    Entry entry = item(line, ItemType::writeTo, chance(5) ? kf::Text() : words(1, 2));
    entry.completionTarget = targetOf({ItemType::task, ItemType::task, ItemType::bullet});
    if (chance(80)) entry.setDestination(word());
    return entry;
  }

  // `text` behind the default prefix character of `type`: a nested inner prefix.
  static kf::Text prefixed(ItemType type, const kf::Text& text) {
    return *markup::PrefixMapping::defaultMapping().prefixCharacterForType(type) + u" " + text;
  }

  // The directives above that are in force, as a full run over the lines so far decides.
  std::vector<Entry> directivesInForce() const {
    std::vector<Entry> found;
    if (!above_) return found;
    const auto result = ResolutionCore::resolve(*above_, {.alreadySorted = true});
    for (const auto& entry : *above_) {
      const auto state = result.actionLineStates.find(entry.line);
      const auto status = result.statuses.find(entry.id);
      if (state != result.actionLineStates.end() && state->second == ActionLineState::matched &&
          (status == result.statuses.end() || !status->second.isRemoved)) {
        found.push_back(entry);
      }
    }
    return found;
  }

  // A removal negating a directive of any kind, most often one in force above it (its words,
  // scope and, now and then, its inner type as a nested prefix), so that negations and negations
  // of negations fire. Else words and a kind at random.
  Entry negation(int64_t line) {
    Entry entry = item(line, ItemType::removal, words(1, 2));
    const std::vector<Entry> inForce = chance(85) ? directivesInForce() : std::vector<Entry>{};
    if (!inForce.empty()) {
      const Entry& named = inForce[pick(inForce.size())];
      entry.completionTarget = named.type;
      entry.directiveScope = named.directiveScope;
      entry.content = named.content;
      const bool nests = named.type == ItemType::removal || named.type == ItemType::move ||
                         named.type == ItemType::writeTo;
      if (nests && named.directiveScope == markup::DirectiveScope::item && named.completionTarget &&
          chance(50)) {
        entry.content = prefixed(*named.completionTarget, named.content);
      }
    } else {
      const ItemType kinds[] = {ItemType::completion, ItemType::removal, ItemType::move,
                                ItemType::writeTo};
      entry.completionTarget = kinds[pick(std::size(kinds))];
      if (chance(10)) entry.directiveScope = markup::DirectiveScope::block;
    }
    if (chance(15)) entry.setScopeLocation(word());
    if (chance(3)) entry.content = kf::Text();
    return entry;
  }

  Entry line_(int line) {
    const int weights[] = {
        mix_.tasks,        mix_.completions,   mix_.headings,        mix_.rules,
        mix_.bullets,      mix_.plainText,     mix_.comments,        mix_.findsAndMetadata,
        mix_.ruleRemovals, mix_.taskMoves,     mix_.taskWriteTos,    mix_.blockTasks,
        mix_.itemRemovals, mix_.blockRemovals, mix_.headingRemovals, mix_.negations};
    std::discrete_distribution<int> kind(std::begin(weights), std::end(weights));
    switch (kind(random_)) {
      case 0:
        return item(line, ItemType::task, words(1, 3));
      case 1: {
        // An empty directive now and then: it must stay ambiguous through every run.
        return item(line, ItemType::completion, chance(5) ? kf::Text() : words(1, 2));
      }
      case 2:
        return item(line, ItemType::heading, words(1, 1));
      case 3:
        // A labelled rule can be named by a removal; a bare one cannot.
        return item(line, ItemType::horizontalRule, chance(70) ? word() : kf::Text());
      case 4:
        return item(line, ItemType::bullet, words(1, 3));
      case 5:
        return item(line, ItemType::plainText, words(1, 3));
      case 6:
        return item(line, ItemType::comment, words(1, 2));
      case 7:
        return item(line, chance(50) ? ItemType::find : ItemType::metadata, words(1, 1));
      case 8: {
        Entry entry = item(line, ItemType::removal, word());
        entry.completionTarget = ItemType::horizontalRule;
        return entry;
      }
      case 9:
        return move(line);
      case 10:
        return writeTo(line);
      case 11:
        return blockTask(line);
      case 12:
        return itemRemoval(line);
      case 13:
        return blockRemoval(line);
      case 14:
        return headingRemoval(line);
      default:
        return negation(line);
    }
  }

  std::mt19937 random_;
  NoteMix mix_;
  // The lines of the note being generated, for negations to name what is above them.
  const std::vector<Entry>* above_ = nullptr;
};

// The directive structures and task index a document resolver maintains for a note.
struct MaintainedState {
  TaskIndex<int> taskIndex;
  ResolutionCore::MaintainedDirectiveStructures<int> directives;

  explicit MaintainedState(const std::vector<Entry>& entries) {
    std::vector<TaskIndex<int>::Candidate> tasks;
    for (const auto& entry : entries) {
      if (entry.type == ItemType::task) {
        tasks.push_back({.id = entry.id,
                         .line = entry.line,
                         .words = markup::Tokenizer::foldedWords(entry.content)});
      }
      if (entry.type == ItemType::completion) {
        directives.dirIdByLine[entry.line] = entry.id;
        directives.lineByDirId[entry.id] = entry.line;
      }
      directives.hasConstructs =
          directives.hasConstructs || ResolutionCore::isConvergenceConstruct(entry);
    }
    taskIndex = TaskIndex<int>(std::move(tasks));
  }
};

// Closures that are right whatever the edit, standing in for the maintained one.
namespace closures {

// Every completion at or below the edited line: nothing above an edit can see it.
inline ResolutionCore::ConvergenceClosure<int> fromEditDown(int64_t editLine) {
  return [editLine](ResolutionCore::ClosureRequest<int>& request) {
    std::set<int64_t> lines{editLine};
    for (const auto& entry : request.entries) {
      if (entry.type == ItemType::completion && entry.line >= editLine) lines.insert(entry.line);
    }
    return std::optional<std::set<int64_t>>(std::move(lines));
  };
}

inline ResolutionCore::ConvergenceClosure<int> givesUp() {
  return [](ResolutionCore::ClosureRequest<int>&) { return std::optional<std::set<int64_t>>(); };
}

}  // namespace closures

// The caller's merge of an overlay result into the previous one.
inline ResolutionResult<int> mergeOverlay(const ResolutionResult<int>& prior,
                                          const ResolutionResult<int>& partial) {
  return ResolutionCore::mergeConvergence(prior, partial);
}

// The decisions two runs must agree on: the published output and the references.
struct Decisions {
  ResolverOutput<int> output;
  std::unordered_map<int, CoreResolution<int>> primaryRefs;
  std::unordered_map<int, CoreResolution<int>> destRefs;
  bool operator==(const Decisions&) const = default;

  static Decisions of(const ResolutionResult<int>& result) {
    return {result.output(), result.primaryRefs, result.destRefs};
  }
};

namespace detail {

template <class Map>
void describeKeys(const char* field, const Map& mine, const Map& theirs, std::string& out) {
  const auto note = [&](const auto& key, const char* what) {
    out += std::string(field) + "[" + std::to_string(key) + "] " + what + "; ";
  };
  for (const auto& [key, value] : mine) {
    const auto other = theirs.find(key);
    if (other == theirs.end()) {
      note(key, "only in the first");
    } else if (!(other->second == value)) {
      note(key, "differs");
    }
  }
  for (const auto& [key, value] : theirs) {
    if (!mine.contains(key)) note(key, "only in the second");
  }
}

}  // namespace detail

// Which keys of which fields two results disagree on, for failure messages.
inline std::string describeDifference(const Decisions& first, const Decisions& second) {
  std::string out;
  detail::describeKeys("statuses", first.output.statuses, second.output.statuses, out);
  detail::describeKeys("actionLineStates", first.output.actionLineStates,
                       second.output.actionLineStates, out);
  detail::describeKeys("completionResults", first.output.completionResults,
                       second.output.completionResults, out);
  detail::describeKeys("sectionOverrides", first.output.sectionOverrides,
                       second.output.sectionOverrides, out);
  detail::describeKeys("moveMatches", first.output.moveMatches, second.output.moveMatches, out);
  detail::describeKeys("writeToResolutions", first.output.writeToResolutions,
                       second.output.writeToResolutions, out);
  detail::describeKeys("primaryRefs", first.primaryRefs, second.primaryRefs, out);
  detail::describeKeys("destRefs", first.destRefs, second.destRefs, out);
  if (first.output.clauseAsPayloadLines != second.output.clauseAsPayloadLines) {
    out += "clauseAsPayloadLines differ; ";
  }
  if (first.output.editEvents != second.output.editEvents) out += "editEvents differ; ";
  return out;
}

}  // namespace kestrow::resolution::testing
