#include <algorithm>
#include <optional>
#include <random>

#include <gtest/gtest.h>

#include "core/document/ASTMutator.h"
#include "core/document/DocumentNode.h"
#include "core/document/EditClassifier.h"
#include "core/document/LineChunks.h"
#include "core/markup/BlockParser.h"
#include "platform/base/Lines.h"
#include "tests/support/TreeTesting.h"

namespace kestrow::document {
namespace {

using markup::ItemType;
using testing::build;
using testing::defaultBuilder;

bool isFallback(const ASTMutator::ApplyResult& result) {
  return std::holds_alternative<ASTMutator::Outcome::Fallback>(result.outcome.value);
}

// The note's lines with `from`…`to` replaced.
std::vector<kf::Text> edited(const std::vector<kf::Text>& lines, const EditEvent& edit) {
  std::vector<kf::Text> out(lines.begin(), lines.begin() + edit.fromLine);
  out.insert(out.end(), edit.newLines.begin(), edit.newLines.end());
  out.insert(out.end(), lines.begin() + std::min<int64_t>(edit.toLine + 1, std::ssize(lines)),
             lines.end());
  return out;
}

std::vector<kf::Text> linesOf(kf::TextView text) {
  std::vector<kf::Text> lines;
  for (kf::TextView line : kf::splitLinesLf(text)) lines.emplace_back(line);
  return lines;
}

EditEvent replacing(const std::vector<kf::Text>& lines, int64_t from, int64_t to,
                    std::vector<kf::Text> newLines, int64_t sequence = 0) {
  EditEvent edit{
      .fromLine = from, .toLine = to, .newLines = std::move(newLines), .sequence = sequence};
  edit.totalLinesAfter = std::ssize(edited(lines, edit));
  return edit;
}

TEST(ASTMutator, hashesContent) {
  EXPECT_EQ(ASTMutator::contentHash(u""), "84222325");
  EXPECT_EQ(ASTMutator::contentHash(u"abc"), "0541574b");
}

TEST(ASTMutator, fallsBackWithoutTouchingTheTree) {
  const kf::Text note = u"+ a\n``\nx\n``";
  const auto lines = linesOf(note);
  struct Case {
    const char* name;
    EditEvent edit;
    FallbackReason reason;
  };
  EditEvent external = replacing(lines, 0, 0, {u"x"});
  external.isExternalReplacement = true;
  external.isMarkedTextUpdate = true;
  const std::vector<Case> cases{
      {"external", external, FallbackReason::externalReplacement},
      {"no lines", {.fromLine = 0, .toLine = 0, .sequence = 6}, FallbackReason::unmappableRange},
      {"reversed", replacing(lines, 2, 1, {u"x"}), FallbackReason::unmappableRange},
      {"opening line", replacing(lines, 1, 1, {u"``js"}), FallbackReason::blockDelimiterTouched},
      {"new lines open a block", replacing(lines, 0, 0, {u"++", u"+ a", u"++"}),
       FallbackReason::structuralChange},
      {"new line pairs with a later one", replacing(lines, 0, 0, {u"+ a", u"``"}),
       FallbackReason::structuralChange},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto document = build(note);
    const auto children = document->children();
    const auto result = ASTMutator::apply(*document, c.edit, defaultBuilder());
    EXPECT_EQ(result, (ASTMutator::ApplyResult{{ASTMutator::Outcome::Fallback{c.reason}},
                                               TouchedCategories::fullRebuild()}));
    EXPECT_TRUE(document->isDirty());
    EXPECT_EQ(document->lastAppliedSequence(), static_cast<uint64_t>(c.edit.sequence) + 1);
    EXPECT_EQ(document->children(), children);
    EXPECT_EQ(document->noteText(defaultBuilder().parser().prefixMapping()), note);
  }
}

TEST(ASTMutator, appliesContentOnlyEdits) {
  const kf::Text note = u"# Title\n+ task\n``\n    code\n``\n++\nmilk\n++\n+ last";
  const auto lines = linesOf(note);
  const auto document = build(note);
  ItemNode* task = document->children()[1].item();
  const NodeID taskID = task->id();
  auto result = ASTMutator::apply(*document, replacing(lines, 1, 1, {u"+ task [[Note]]"}, 4),
                                  defaultBuilder());
  EXPECT_EQ(result,
            (ASTMutator::ApplyResult{
                {ASTMutator::Outcome::ContentOnly{}},
                {.types = {ItemType::task}, .touchedLines = {1}, .touchedNoteLinkLines = {1}}}));
  EXPECT_EQ(document->children()[1].item(), task);
  EXPECT_EQ(task->id(), taskID);
  EXPECT_EQ(task->content().rawText, u"task [[Note]]");
  EXPECT_EQ(document->lastAppliedSequence(), 5u);
  EXPECT_FALSE(document->isDirty());

  // Removing the link leaves no note-link line.
  result = ASTMutator::apply(*document, replacing(lines, 1, 1, {u"+ task"}), defaultBuilder());
  EXPECT_TRUE(result.touched.touchedNoteLinkLines.empty());

  // A heading edit reaches the section index and every item's section heading, in blocks too.
  ASTMutator::apply(*document, replacing(lines, 0, 0, {u"# Renamed"}), defaultBuilder());
  EXPECT_EQ(document->sectionIndex().entries.front().text, u"Renamed");
  const BlockNode* code = document->children()[2].block();
  EXPECT_EQ(code->innerItems()[0]->cachedSectionHeading(), u"Renamed");
  EXPECT_EQ(document->children()[4].item()->cachedSectionHeading(), u"Renamed");

  // A code line keeps its spaces; a task block's line is trimmed; a blank one there leaves the
  // block without the item.
  ASTMutator::apply(*document, replacing(lines, 3, 3, {u"    code()"}), defaultBuilder());
  EXPECT_EQ(code->innerItems()[0]->content().rawText, u"    code()");
  ASTMutator::apply(*document, replacing(lines, 6, 6, {u"  oat milk  "}), defaultBuilder());
  const ItemNode& milk = *document->children()[3].block()->innerItems()[0];
  EXPECT_EQ(milk.content().rawText, u"oat milk");
  EXPECT_EQ(milk.directiveScope(), markup::DirectiveScope::item);
  const NodeID milkID = milk.id();
  result = ASTMutator::apply(*document, replacing(lines, 6, 6, {u"   "}), defaultBuilder());
  EXPECT_EQ(result.outcome.value, (ASTMutator::Outcome{ASTMutator::Outcome::Windowed{}}).value);
  EXPECT_TRUE(document->children()[3].block()->innerItems().empty());
  EXPECT_EQ(document->item(milkID), nullptr);
}

TEST(ASTMutator, appliesLineCountChangesInsideABlockToThatBlock) {
  const kf::Text note = u"# Title\n``js\n  let a\n\n  let b\n``\n++\nmilk\n  \neggs\n++\n+ last";
  const auto& mapping = defaultBuilder().parser().prefixMapping();
  const auto lines = linesOf(note);
  struct Case {
    const char* name;
    EditEvent edit;
  };
  const std::vector<Case> cases{
      {"return in a code line", replacing(lines, 2, 2, {u"  let", u" a"})},
      {"deleting a code line and the blank after it", replacing(lines, 2, 3, {u"  let b"})},
      {"pasting lines before the closer", replacing(lines, 4, 4, {u"  let b", u"", u"\t c"})},
      {"deleting a task block's item and blank", replacing(lines, 7, 8, {u"eggs"})},
      {"return in a trimmed block", replacing(lines, 9, 9, {u"eggs", u"  ", u"bread"})},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const kf::Text text = kf::joinLines(edited(lines, c.edit));
    const auto document = build(note);
    const Node untouched = document->children()[0];
    const NodeID last = document->children().back().id();
    const auto result = ASTMutator::apply(*document, c.edit, defaultBuilder());
    EXPECT_EQ(result.outcome.value, (ASTMutator::Outcome{ASTMutator::Outcome::Windowed{}}).value);
    EXPECT_FALSE(document->isDirty());
    EXPECT_EQ(testing::treeDifference(*document, *build(text)), "");
    EXPECT_EQ(document->noteText(mapping), text);
    // The nodes around the block are the same objects, moved.
    EXPECT_EQ(document->children()[0], untouched);
    EXPECT_EQ(document->children().back().id(), last);
    EXPECT_EQ(document->item(last), document->children().back().item());
  }
}

TEST(ASTMutator, appliesWindowsAndMovesLaterNodes) {
  const kf::Text note = u"+ a\n+ b\n``\nx\n``\n+ c";
  const auto lines = linesOf(note);
  const auto document = build(note);
  const NodeID a = document->children()[0].id();
  const NodeID block = document->children()[2].id();
  const auto result = ASTMutator::apply(*document, replacing(lines, 0, 0, {u"+ a", u"* new", u""}),
                                        defaultBuilder());
  EXPECT_EQ(result, (ASTMutator::ApplyResult{{ASTMutator::Outcome::Windowed{}},
                                             {.types = {ItemType::task, ItemType::bullet},
                                              .lineStructureChanged = true}}));
  EXPECT_EQ(document->children()[0].id(), a);
  const BlockNode* code = document->children()[3].block();
  ASSERT_NE(code, nullptr);
  EXPECT_EQ(code->id(), block);
  EXPECT_EQ(code->openDelimiter(), (SourcePosition{4, 0}));
  EXPECT_EQ(code->closeDelimiter(), (SourcePosition{6, 0}));
  EXPECT_EQ(code->innerItems()[0]->range(), SourceRange::wholeLine(5));
  EXPECT_EQ(document->children()[4].item()->range(), SourceRange::wholeLine(7));

  // Swapped lines keep both identifiers.
  const auto swapped = build(u"+ x\n+ y\n+ z");
  const NodeID x = swapped->children()[0].id();
  const NodeID y = swapped->children()[1].id();
  ASTMutator::apply(*swapped, replacing({u"+ x", u"+ y", u"+ z"}, 0, 1, {u"+ y", u"+ x"}),
                    defaultBuilder());
  EXPECT_EQ(swapped->children()[0].id(), y);
  EXPECT_EQ(swapped->children()[1].id(), x);

  // A window reaching the end sets the trailing blank lines from the new line count.
  const auto tail = build(u"+ a\n\n\n+ b");
  ASTMutator::apply(*tail, replacing(linesOf(u"+ a\n\n\n+ b"), 3, 3, {u"", u"", u"", u""}),
                    defaultBuilder());
  EXPECT_EQ(tail->trailingBlankLines(), 6);
  const auto gone = build(u"+ a");
  ASTMutator::apply(*gone, replacing({u"+ a"}, 0, 0, {u""}), defaultBuilder());
  EXPECT_TRUE(gone->children().empty());
  EXPECT_EQ(gone->trailingBlankLines(), 1);
}

// A block moved by an edit above it names its new opening line in its inner items' group. The
// items share one copy of their block fields, written once while nothing else holds it; a copy
// of an item made before the edit (a projected row) shares it too, and must keep the old group.
TEST(ASTMutator, movesABlocksGroupIntoItsItemsAloneOrThroughCopies) {
  for (const bool copyHeld : {false, true}) {
    SCOPED_TRACE(copyHeld ? "a copy of an inner item held" : "no copy held");
    const kf::Text note = u"+ a\n``\nx\ny\nz\n``\n+ b";
    const auto document = build(note);
    const BlockNode* code = document->children()[1].block();
    ASSERT_NE(code, nullptr);
    const auto& inner = code->innerItems();
    ASSERT_EQ(inner.size(), 3u);
    const std::optional<kf::Text> oldGroup = inner[0]->parentBlockGroupId();
    ItemPtr copy;
    if (copyHeld) copy = inner[1]->clone({});
    int notified = 0;
    for (const auto& item : inner) item->parentBlockGroupIdChanged().connect([&] { ++notified; });

    ASTMutator::apply(*document, replacing(linesOf(note), 0, 0, {u"+ a", u""}), defaultBuilder());
    ASSERT_EQ(document->children()[1].block(), code);
    EXPECT_EQ(code->openDelimiter().line, 2);
    EXPECT_NE(code->groupId(), *oldGroup);
    for (const auto& item : inner) EXPECT_EQ(item->parentBlockGroupId(), code->groupId());
    EXPECT_EQ(notified, 3);
    // The tree equals a build of the edited text.
    const auto rebuilt = build(u"+ a\n\n``\nx\ny\nz\n``\n+ b");
    EXPECT_EQ(rebuilt->children()[1].block()->innerItems()[2]->parentBlockGroupId(),
              inner[2]->parentBlockGroupId());
    if (copyHeld) {
      EXPECT_EQ(copy->parentBlockGroupId(), oldGroup);
    } else {
      // Still one copy of the fields for the whole block.
      EXPECT_EQ(&inner[0]->parentBlockGroupId(), &inner[2]->parentBlockGroupId());
    }
  }
}

// Blocks whose opening line gains or loses a digit when an edit above them moves them: their
// group ids, renumbered in place, and everything else equal a build of the edited text.
TEST(ASTMutator, movedBlocksAcrossADigitEqualABuildOfTheEditedText) {
  std::vector<kf::Text> lines;
  for (int k = 0; k < 9; ++k) lines.push_back(u"+ task " + kf::toUtf16(std::to_string(k)));
  // Blocks open on lines 9, 13, 99 and 103, the last one left open to the end.
  const std::vector<kf::Text> code{u"``", u"let x", u"let y", u"``"};
  lines.insert(lines.end(), code.begin(), code.end());
  lines.insert(lines.end(), {u"\"\" Q", u"one", u"two", u"\"\""});
  while (lines.size() < 99) lines.push_back(u"plain " + kf::toUtf16(std::to_string(lines.size())));
  lines.insert(lines.end(), code.begin(), code.end());
  lines.insert(lines.end(), {u"++ G", u"+ in", u"- also", u"+ last"});
  struct Case {
    const char* name;
    EditEvent edit;
  };
  const std::vector<Case> cases{
      {"return at the top", replacing(lines, 0, 0, {lines[0], u""})},
      {"four lines pasted", replacing(lines, 3, 3, {lines[3], u"+ p", u"", u"* q", u"r"})},
      {"a line joined away", replacing(lines, 6, 7, {lines[6]})},
      {"eight lines deleted", replacing(lines, 0, 7, {u"+ only"})},
      {"return inside the first block", replacing(lines, 10, 10, {u"let", u" x"})},
      {"a line deleted inside the second block", replacing(lines, 14, 15, {u"one"})},
  };
  const auto& mapping = defaultBuilder().parser().prefixMapping();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto document = build(kf::joinLines(lines));
    const auto result = ASTMutator::apply(*document, c.edit, defaultBuilder());
    ASSERT_FALSE(isFallback(result));
    const kf::Text text = kf::joinLines(edited(lines, c.edit));
    EXPECT_EQ(testing::treeDifference(*document, *build(text)), "");
    EXPECT_EQ(document->noteText(mapping), text);
  }
}

bool isLowSurrogate(char16_t unit) { return (unit & 0xFC00) == 0xDC00; }

// A random offset of the line's body that does not split a surrogate pair.
std::size_t randomOffset(const kf::Text& line, int64_t bodyLength, std::mt19937& random) {
  auto at = static_cast<std::size_t>(random() % static_cast<uint32_t>(bodyLength + 1));
  if (at < line.size() && isLowSurrogate(line[at])) --at;
  return at;
}

// A tree read with item types or blocks turned off takes its edits under the same options: a
// line typed as a disabled type stays a plain line, as a build of the edited text under them
// reads it, also when the parser's cache already holds the line read under other options.
TEST(ASTMutator, editsOfATreeReadWithDisabledTypesEqualABuildUnderThem) {
  const kf::Text note = u"# Plans\nPlain words\n+ Book the dentist\n``\nlet x\n``\n- Book";
  const auto lines = linesOf(note);
  const ParseOptions tasksOff{.lockedTypes = {ItemType::task}};
  const ParseOptions headingsOff{.lockedTypes = {ItemType::heading}};
  const ParseOptions blocksOff{.blocksDisabled = true};
  struct Case {
    const char* name;
    ParseOptions options;
    EditEvent edit;
  };
  const std::vector<Case> cases{
      {"a plain line typed into a task", tasksOff, replacing(lines, 1, 1, {u"+ buy milk"})},
      {"a task typed on a new line", tasksOff,
       replacing(lines, 1, 1, {u"Plain words", u"+ buy milk"})},
      {"a locked task's words", tasksOff, replacing(lines, 2, 2, {u"+ Book the dentist x"})},
      {"a task typed inside a block", tasksOff, replacing(lines, 4, 4, {u"+ buy", u"+ milk"})},
      {"a locked heading's words", headingsOff, replacing(lines, 0, 0, {u"# Plans x"})},
      {"a heading typed over a task", headingsOff, replacing(lines, 2, 2, {u"## Errands"})},
      {"a doubled prefix typed with tasks off", tasksOff, replacing(lines, 1, 1, {u"++"})},
      {"a fence typed with blocks off", blocksOff, replacing(lines, 1, 1, {u"``"})},
      {"a fence's hint typed with blocks off", blocksOff, replacing(lines, 3, 3, {u"``js"})},
  };
  const auto& mapping = defaultBuilder().parser().prefixMapping();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const kf::Text text = kf::joinLines(edited(lines, c.edit));
    // The new lines, read with nothing disabled, are in the parser's cache.
    (void)build(text);
    const auto document = defaultBuilder().build(note, DocumentID{u"test"}, c.options);
    EXPECT_EQ(document->parseOptions(), c.options);
    const auto result = ASTMutator::apply(*document, c.edit, defaultBuilder());
    ASSERT_FALSE(isFallback(result));
    const auto expected = defaultBuilder().build(text, DocumentID{u"test"}, c.options);
    EXPECT_EQ(testing::treeDifference(*document, *expected), "");
    EXPECT_EQ(document->noteText(mapping), text);
    // A copy edits on under the same options.
    EXPECT_EQ(document->deepCopy()->parseOptions(), c.options);
  }
}

TEST(ASTMutator, reportsToTheDiagnosticsHookOnlyWhileOneIsInstalled) {
  std::vector<std::pair<std::string, ASTMutator::DiagnosticFields>> events;
  ASTMutator::setDiagnosticsHook([&](std::string_view event, const auto& fields) {
    events.emplace_back(std::string(event), fields);
  });
  const std::vector<kf::Text> lines{u"+ a", u"``"};
  const auto document = build(u"+ a\n``");
  ASTMutator::apply(*document, replacing(lines, 0, 0, {u"+ ab"}, 6), defaultBuilder());
  ASTMutator::apply(*document, replacing(lines, 0, 0, {u"+ new", u"+ ab"}, 7), defaultBuilder());
  ASTMutator::apply(*document, replacing(lines, 0, 0, {u"``"}, 8), defaultBuilder());
  ASTMutator::setDiagnosticsHook({});
  ASTMutator::apply(*document, replacing(lines, 0, 0, {u"+ abc"}, 9), defaultBuilder());

  using Fields = ASTMutator::DiagnosticFields;
  ASSERT_EQ(events.size(), 3u);
  EXPECT_EQ(events[0],
            (std::pair<std::string, Fields>{"editor.astMutated",
                                            {{"mutationKind", std::string("contentOnly")},
                                             {"sequence", int64_t{7}},
                                             {"lineNumber", int64_t{0}},
                                             {"targetNodeID", uint64_t{1}},
                                             {"nodeLine", int64_t{0}},
                                             {"editLine", int64_t{0}},
                                             {"oldContentHash", ASTMutator::contentHash(u"a")},
                                             {"newContentHash", ASTMutator::contentHash(u"ab")}}}));
  const Fields& windowed = events[1].second;
  EXPECT_EQ(windowed.at("mutationKind"), ASTMutator::DiagnosticValue(std::string("windowed")));
  EXPECT_EQ(windowed.at("targetNodeID"), ASTMutator::DiagnosticValue(uint64_t{3}));
  EXPECT_EQ(windowed.at("oldIDToNewLine"),
            ASTMutator::DiagnosticValue(std::vector<std::string>{"1->1"}));
  EXPECT_EQ(windowed.at("newContentHash"),
            ASTMutator::DiagnosticValue(ASTMutator::contentHash(u"new\nab")));
  EXPECT_EQ(events[2].second, (Fields{{"mutationKind", std::string("fallback")},
                                      {"sequence", int64_t{9}},
                                      {"reason", std::string("structuralChange")}}));
}

// The tree's own pointer to `item`, an item of its children or of a block's inner items.
ItemPtr ownerOf(const DocumentNode& document, const ItemNode* item) {
  for (const Node& node : document.children()) {
    if (node.item() != nullptr && node.item() == item) return node.sharedItem();
    if (const BlockNode* block = node.block()) {
      for (const auto& inner : block->innerItems()) {
        if (inner.get() == item) return inner;
      }
    }
  }
  return nullptr;
}

// One random edit of `lines`: typing in a line, return, deleting lines, or replacing a range
// with random lines (block delimiters, CRLF and text beyond the BMP among them).
EditEvent randomEdit(const std::vector<kf::Text>& lines, bool crlf, std::mt19937& random) {
  const auto& pieces = testing::notePieces();
  const auto count = static_cast<int64_t>(lines.size());
  const auto pickLine = [&] { return static_cast<int64_t>(random() % count); };
  const auto piece = [&] {
    kf::Text line = pieces[random() % pieces.size()];
    if (crlf) line += u'\r';
    return line;
  };
  const int64_t from = pickLine();
  const kf::Text& line = lines[static_cast<std::size_t>(from)];
  const bool endsInCR = !line.empty() && line.back() == u'\r';
  const auto bodyLength = static_cast<int64_t>(line.size()) - (endsInCR ? 1 : 0);
  switch (random() % 5) {
    case 0:
    case 1: {  // a keystroke
      static const std::vector<kf::Text> typed{u"x", u" ", u"é", u"🎉", u"*", u"`", u"+ ", u"#"};
      kf::Text text = line;
      const std::size_t at = randomOffset(line, bodyLength, random);
      if (random() % 4 == 0 && at > 0) {
        const std::size_t width = at >= 2 && isLowSurrogate(text[at - 1]) ? 2 : 1;
        text.erase(at - width, width);
      } else {
        text.insert(at, typed[random() % typed.size()]);
      }
      return replacing(lines, from, from, {text});
    }
    case 2: {  // return at a random place of the line
      const std::size_t at = randomOffset(line, bodyLength, random);
      kf::Text head = line.substr(0, at);
      if (crlf) head += u'\r';
      return replacing(lines, from, from, {head, line.substr(at)});
    }
    case 3: {  // lines joined or deleted
      const int64_t to = std::min(count - 1, from + static_cast<int64_t>(random() % 3));
      return replacing(lines, from, to, {random() % 2 == 0 ? piece() : line});
    }
    default: {  // a range replaced by pasted lines
      const int64_t to = std::min(count - 1, from + static_cast<int64_t>(random() % 3));
      std::vector<kf::Text> pasted;
      const int64_t n = 1 + static_cast<int64_t>(random() % 3);
      for (int64_t k = 0; k < n; ++k) pasted.push_back(piece());
      return replacing(lines, from, to, std::move(pasted));
    }
  }
}

// The identifier of every item by its line.
std::map<int64_t, NodeID> itemIDs(const DocumentNode& document) {
  std::map<int64_t, NodeID> ids;
  document.forEachItem([&](ItemNode& item) { ids[item.range().start.line] = item.id(); });
  return ids;
}

TEST(ASTMutator, inPlaceEditsEqualABuildOfTheEditedText) {
  const auto& mapping = defaultBuilder().parser().prefixMapping();
  int contentOnly = 0;
  int windowed = 0;
  int insideBlocks = 0;  // windowed edits of lines inside a block
  for (uint32_t seed = 1; seed <= 120; ++seed) {
    std::mt19937 random(seed);
    const kf::Text note = testing::generatedNote(seed);
    const bool crlf = note.find(u'\r') != kf::Text::npos;
    std::vector<kf::Text> lines = linesOf(note);
    auto document = build(note);
    for (int step = 0; step < 25; ++step) {
      const EditEvent edit = randomEdit(lines, crlf, random);
      const std::vector<kf::Text> next = edited(lines, edit);
      const kf::Text text = kf::joinLines(next);
      SCOPED_TRACE("seed " + std::to_string(seed) + " step " + std::to_string(step) + "\n" +
                   kf::toUtf8(text));
      const auto before = itemIDs(*document);
      const bool insideBlock = std::holds_alternative<BlockInnerEdit>(
          EditClassifier::classify(*document, edit, defaultBuilder().parser(), {}).value);
      const auto result = ASTMutator::apply(*document, edit, defaultBuilder());
      if (isFallback(result)) {
        document = build(text, document.get());
      } else {
        const auto expected = build(text);
        ASSERT_EQ(testing::treeDifference(*document, *expected), "");
        ASSERT_EQ(document->noteText(mapping), text);
        // Items outside the edited lines keep their identifiers on their moved lines.
        const int64_t delta = std::ssize(edit.newLines) - (edit.toLine - edit.fromLine + 1);
        const auto after = itemIDs(*document);
        for (const auto& [line, id] : before) {
          if (line >= edit.fromLine && line <= edit.toLine) continue;
          const int64_t moved = line > edit.toLine ? line + delta : line;
          ASSERT_TRUE(after.contains(moved));
          ASSERT_EQ(after.at(moved), id);
        }
        if (std::holds_alternative<ASTMutator::Outcome::ContentOnly>(result.outcome.value)) {
          ++contentOnly;
          ASSERT_EQ(after.at(edit.fromLine), before.at(edit.fromLine));
        } else {
          ++windowed;
          if (insideBlock) ++insideBlocks;
        }
      }
      lines = next;
    }
  }
  EXPECT_GT(contentOnly, 300);
  EXPECT_GT(windowed, 300);
  EXPECT_GT(insideBlocks, 50);
}

// What an item read of its lines when it was last seen.
struct ReadLines {
  SourceRange range;
  std::optional<int64_t> headingLine;
  std::optional<kf::Text> group;
  bool operator==(const ReadLines&) const = default;
};

ReadLines readLines(const ItemNode& item) {
  return {item.range(), item.cachedSectionHeadingLine(), item.parentBlockGroupId()};
}

// An item someone holds across edits: a copy (a projected row), or one of the tree's own.
struct HeldItem {
  ItemPtr item;
  bool isCopy = false;
  ReadLines read;
};

// Edits in a row moving the tree's items through runs of a few nodes each (so that most moves go
// through a run's anchor and runs are cut, emptied and split), with copies of items and items of
// the tree held across them: the tree equals a build of the edited text, a held copy reads the
// lines it was made with, and an item that left the tree reads those it had when it left.
TEST(ASTMutator, editsMovingRunsOfItemsEqualABuildAndLeaveHeldItemsAsTheyRead) {
  int movedThroughRuns = 0;
  for (uint32_t seed = 1; seed <= 80; ++seed) {
    std::mt19937 random(seed + 1000);
    const std::size_t runSize = 1 + seed % 4;
    const kf::Text note = testing::generatedNote(seed, 20, 60);
    const bool crlf = note.find(u'\r') != kf::Text::npos;
    std::vector<kf::Text> lines = linesOf(note);
    auto document = build(note);
    document->lineChunks() = LineChunks(runSize);
    std::vector<HeldItem> held;
    for (int step = 0; step < 30; ++step) {
      const auto items = document->flattenedItems();
      for (int k = 0; k < 3 && !items.empty(); ++k) {
        ItemNode* item = items[random() % items.size()];
        const bool isCopy = random() % 2 == 0;
        ItemPtr holder;
        if (isCopy) {
          holder = item->clone();
        } else {
          holder = ownerOf(*document, item);
        }
        held.push_back({.item = holder, .isCopy = isCopy, .read = readLines(*holder)});
      }
      const EditEvent edit = randomEdit(lines, crlf, random);
      const std::vector<kf::Text> next = edited(lines, edit);
      const kf::Text text = kf::joinLines(next);
      SCOPED_TRACE("seed " + std::to_string(seed) + " step " + std::to_string(step) + "\n" +
                   kf::toUtf8(text));
      const auto result = ASTMutator::apply(*document, edit, defaultBuilder());
      lines = next;
      if (isFallback(result)) {
        document = build(text, document.get());
        document->lineChunks() = LineChunks(runSize);
        for (HeldItem& h : held) h.read = readLines(*h.item);
        continue;
      }
      const auto expected = build(text);
      ASSERT_EQ(testing::treeDifference(*document, *expected), "");
      if (const auto* record = document->lastWindowedEdit();
          record != nullptr && record->lineShift != 0 && !document->lineChunks().isEmpty()) {
        ++movedThroughRuns;
      }
      const auto inTree = document->flattenedItems();
      for (HeldItem& h : held) {
        const bool stays = !h.isCopy && std::ranges::find(inTree, h.item.get()) != inTree.end();
        if (stays) {
          h.read = readLines(*h.item);
          continue;
        }
        ASSERT_EQ(readLines(*h.item), h.read) << (h.isCopy ? "a copy" : "an item that left");
      }
    }
  }
  EXPECT_GT(movedThroughRuns, 500);
}

// What a block read of its lines when it was last seen.
struct ReadBlock {
  SourcePosition open;
  std::optional<SourcePosition> close;
  SourceRange range;
  kf::Text group;
  bool operator==(const ReadBlock&) const = default;
};

ReadBlock readBlock(const BlockNode& block) {
  return {block.openDelimiter(), block.closeDelimiter(), block.range(), block.groupId()};
}

// A block someone holds across edits: a deep copy, or one of the tree's own.
struct HeldBlock {
  std::shared_ptr<BlockNode> block;
  bool isCopy = false;
  ReadBlock read;
  std::vector<ReadLines> inner;
};

// Edits in a row above, below and inside blocks, each node its own run or a few to a run, so that
// most blocks move with their run's anchor and their group ids follow their opening lines
// unwritten: the tree equals a build of the edited text, and a held deep copy, or a block that
// left the tree (for a rebuilt one too), reads the lines and group it read before (its items too).
TEST(ASTMutator, editsMovingRunsOfBlocksEqualABuildAndLeaveHeldBlocksAsTheyRead) {
  int blocksMoved = 0;
  for (uint32_t seed = 1; seed <= 60; ++seed) {
    std::mt19937 random(seed + 7000);
    const std::size_t runSize = 1 + seed % 3;
    const kf::Text note = testing::generatedNote(seed + 300, 30, 50);
    const bool crlf = note.find(u'\r') != kf::Text::npos;
    std::vector<kf::Text> lines = linesOf(note);
    auto document = build(note);
    document->lineChunks() = LineChunks(runSize);
    std::vector<HeldBlock> held;
    const auto readInner = [](const BlockNode& block) {
      std::vector<ReadLines> read;
      for (const auto& item : block.innerItems()) read.push_back(readLines(*item));
      return read;
    };
    for (int step = 0; step < 25; ++step) {
      for (const Node& node : document->children()) {
        const std::shared_ptr<BlockNode> block = node.sharedBlock();
        if (block == nullptr || random() % 4 != 0) continue;
        const bool isCopy = random() % 2 == 0;
        std::shared_ptr<BlockNode> holder = isCopy ? block->deepCopy() : block;
        held.push_back({.block = holder,
                        .isCopy = isCopy,
                        .read = readBlock(*holder),
                        .inner = readInner(*holder)});
      }
      const EditEvent edit = randomEdit(lines, crlf, random);
      const std::vector<kf::Text> next = edited(lines, edit);
      const kf::Text text = kf::joinLines(next);
      SCOPED_TRACE("seed " + std::to_string(seed) + " step " + std::to_string(step) + "\n" +
                   kf::toUtf8(text));
      const auto result = ASTMutator::apply(*document, edit, defaultBuilder());
      lines = next;
      // On a fallback every held block leaves the tree for the rebuilt one.
      if (isFallback(result)) {
        document = build(text, document.get());
        document->lineChunks() = LineChunks(runSize);
      } else {
        ASSERT_EQ(testing::treeDifference(*document, *build(text)), "");
      }
      const auto& children = document->children();
      for (HeldBlock& h : held) {
        const bool stays = !h.isCopy && std::ranges::any_of(children, [&](const Node& node) {
          return node.block() == h.block.get();
        });
        if (stays) {
          blocksMoved += h.read.open != h.block->openDelimiter();
          h.read = readBlock(*h.block);
          h.inner = readInner(*h.block);
          continue;
        }
        ASSERT_EQ(readBlock(*h.block), h.read) << (h.isCopy ? "a copy" : "a block that left");
        ASSERT_EQ(readInner(*h.block), h.inner) << (h.isCopy ? "a copy" : "a block that left");
      }
    }
  }
  EXPECT_GT(blocksMoved, 60);
}

// Moves of blocks below an edit, with observers of block and item group ids connected before the
// tree is first cut into runs or after: each observer hears of every move of its block once, and
// reads the new group when it does; groups nobody observes are right too.
TEST(ASTMutator, blocksMovedWithTheirRunTellTheObserversOfTheirGroups) {
  for (const bool connectFirst : {true, false}) {
    SCOPED_TRACE(connectFirst ? "connected before the first edit" : "connected after it");
    const kf::Text note = u"+ a\n``\nx\ny\n``\n+ b\n\"\"\nq\n\"\"\n+ c\n``\nz\n``";
    std::vector<kf::Text> lines = linesOf(note);
    auto document = build(note);
    document->lineChunks() = LineChunks(1);
    const auto returnAtTop = [&] {
      ASTMutator::apply(*document, replacing(lines, 0, 0, {lines[0], u""}), defaultBuilder());
      lines.insert(lines.begin() + 1, kf::Text());
    };
    if (!connectFirst) returnAtTop();
    BlockNode* quote = document->children()[3].block();
    BlockNode* lastCode = document->children()[5].block();
    ASSERT_NE(quote, nullptr);
    ASSERT_NE(lastCode, nullptr);
    int blockHeard = 0;
    int itemHeard = 0;
    std::vector<kf::Text> itemReads;
    quote->groupIdChanged().connect([&] { ++blockHeard; });
    const auto& observed = lastCode->innerItems().front();
    observed->parentBlockGroupIdChanged().connect([&] {
      ++itemHeard;
      itemReads.push_back(observed->parentBlockGroupId().value_or(u""));
    });
    for (int press = 1; press <= 2; ++press) {
      returnAtTop();
      const auto rebuilt = build(kf::joinLines(lines));
      ASSERT_EQ(testing::treeDifference(*document, *rebuilt), "");
      EXPECT_EQ(blockHeard, press);
      EXPECT_EQ(itemHeard, press);
      EXPECT_EQ(itemReads.back(), lastCode->groupId());
      EXPECT_EQ(quote->groupId(), markup::BlockParser::blockGroupId(quote->openDelimiter().line,
                                                                    ItemType::quotation));
    }
  }
}

}  // namespace
}  // namespace kestrow::document
