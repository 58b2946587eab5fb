/*
 * Exercises the path from a flat list of items to rendered sections: items are split into sections
 * at headings and rules, grouped by category, merged into sections already shown, and matched
 * against records of earlier builds. Input comes from item specs, and many results are compared
 * through a compact text layout of section ids, group ids and node counts. Other tests compare
 * shared pointers, signal counts or use counts, because keeping an object, staying silent and
 * releasing content are part of the behaviour they check.
 */
#include <cstddef>
#include <functional>
#include <random>
#include <unordered_map>
#include <vector>

#include <gtest/gtest.h>

#include "RenderedTestItems.h"
#include "app/rendered/SectionBuilder.h"

namespace kestrow::rendered {
namespace section_builder_test {

using markup::ItemType;
using test::ItemSpec;
using test::makeItem;

// The unit separator. Section ids made from a node id, a rule or the top of the note start with
// it, and collapse keys put it between a heading and its count.
const kf::Text US(1, u'\u001F');

std::vector<ItemNodePtr> itemsOf(const std::vector<ItemSpec>& specs) {
  std::vector<ItemNodePtr> items;
  for (const auto& spec : specs) items.push_back(makeItem(spec));
  return items;
}

// Items of the given types on lines 0, 1, 2 ...
std::vector<ItemNodePtr> itemsOfTypes(const std::vector<ItemType>& types) {
  std::vector<ItemSpec> specs;
  for (const ItemType type : types) {
    specs.push_back({.type = type, .line = static_cast<int64_t>(specs.size())});
  }
  return itemsOf(specs);
}

CategoryLists noLists() { return {}; }

// "section id: group ids" per section.
std::vector<std::string> layoutOf(const std::vector<RenderedSectionPtr>& sections) {
  std::vector<std::string> layout;
  for (const auto& section : sections) {
    // A section without groups gives its id and a colon alone. The number in parentheses is the
    // group's node count, so two layouts can match while their nodes differ; tests that care about
    // the nodes compare them separately.
    std::string text = kf::toUtf8(section->id()) + ":";
    for (const auto& group : section->categoryGroups()) {
      text += " " + kf::toUtf8(group->id()) + "(" + std::to_string(group->nodes().size()) + ")";
    }
    layout.push_back(text);
  }
  return layout;
}

// A group's id shows its tier. An uplifted or downcast category collects all its items of the
// section under a bare id, as in task(2), with uplifted groups ahead of the inline ones and
// downcast groups behind them. Inline items stay in note order and are cut into runs, whose index
// counts up from 0 for each category: task, bullet, task gives task-0, bullet-0, task-1.
TEST(SectionBuilder, groupsItemsIntoTiersAndRuns) {
  struct Case {
    const char* name;
    std::vector<ItemSpec> items;
    CategoryLists lists;
    std::vector<std::string> layout;
  };
  // Callouts are told apart by their callout id, both in the run's id and in its index: a, a, b, a
  // gives callout-a-0 with two nodes, callout-b-0, then callout-a-1.
  const auto callout = [](int64_t line, const char16_t* id) {
    return ItemSpec{.type = ItemType::callout, .line = line, .calloutId = kf::Text(id)};
  };
  // An uplifted item still breaks the run around it: task, highlight, task leaves task-0 and
  // task-1 although nothing shows between them. A rule stays first in the section it opens, even
  // ahead of an uplifted group, and the second rule's section id gets a count of 1. That literal
  // is split in two because a hex escape takes in every hex digit that follows, so the 1 would
  // otherwise become part of the escape.
  const std::vector<Case> cases = {
      {"inline runs",
       {{.type = ItemType::task, .line = 0},
        {.type = ItemType::bullet, .line = 1},
        {.type = ItemType::task, .line = 2}},
       {},
       {"\x1Ftop: task-0(1) bullet-0(1) task-1(1)"}},
      {"task uplifted",
       {{.type = ItemType::task, .line = 0},
        {.type = ItemType::bullet, .line = 1},
        {.type = ItemType::task, .line = 2}},
       {.uplifted = {u"task"}},
       {"\x1Ftop: task(2) bullet-0(1)"}},
      {"an uplifted item splits an inline run",
       {{.type = ItemType::task, .line = 0},
        {.type = ItemType::highlight, .line = 1},
        {.type = ItemType::task, .line = 2}},
       {.uplifted = {u"highlight"}},
       {"\x1Ftop: highlight(1) task-0(1) task-1(1)"}},
      {"downcast wins over uplifted",
       {{.type = ItemType::bullet, .line = 0}, {.type = ItemType::task, .line = 1}},
       {.uplifted = {u"task"}, .downcast = {u"task"}},
       {"\x1Ftop: bullet-0(1) task(1)"}},
      {"callout runs",
       {callout(0, u"a"), callout(1, u"a"), callout(2, u"b"), callout(3, u"a")},
       {},
       {"\x1Ftop: callout-a-0(2) callout-b-0(1) callout-a-1(1)"}},
      {"category order ranks summary groups",
       {{.type = ItemType::task, .line = 0}, {.type = ItemType::bullet, .line = 1}},
       {.order = {u"bullet", u"task"}, .uplifted = {u"task", u"bullet"}},
       {"\x1Ftop: bullet(1) task(1)"}},
      {"default rank without an order",
       {{.type = ItemType::bullet, .line = 0}, {.type = ItemType::task, .line = 1}},
       {.uplifted = {u"task", u"bullet"}},
       {"\x1Ftop: task(1) bullet(1)"}},
      {"hidden by canonical equivalence",
       {callout(0, u"caf\u00E9"), {.type = ItemType::bullet, .line = 1}},
       {.hidden = {u"callout:cafe\u0301"}},
       {"\x1Ftop: bullet-0(1)"}},
      {"a rule opens a section and shows first",
       {{.type = ItemType::task, .line = 0},
        {.type = ItemType::horizontalRule, .line = 1},
        {.type = ItemType::bullet, .line = 2},
        {.type = ItemType::task, .line = 3},
        {.type = ItemType::horizontalRule, .line = 4}},
       {.uplifted = {u"task"}},
       {"\x1Ftop: task(1)", "\x1Fhr: horizontalRule-0(1) task(1) bullet-0(1)",
        "\x1Fhr\x1F"
        "1: horizontalRule-0(1)"}},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(test.name);
    EXPECT_EQ(
        layoutOf(makeSections(itemsOf(test.items), test.lists, {}, markup::TableFormat::kestrow)),
        test.layout);
  }
}

// Covers which sections survive. A heading with nothing under it keeps an empty section, and so
// does one with just a completed bullet, but a section whose items are all hidden is dropped.
TEST(SectionBuilder, opensSectionsUnderHeadingsAndDropsEmptyOnes) {
  struct Case {
    const char* name;
    std::vector<ItemSpec> items;
    std::vector<std::string> layout;
  };
  const auto heading = [](int64_t line, const char16_t* text) {
    return ItemSpec{.type = ItemType::heading, .line = line, .text = kf::Text(text)};
  };
  const std::vector<Case> cases = {
      {"empty lines before the first heading",
       {{.line = 0, .text = u""}, heading(1, u"A"), {.type = ItemType::task, .line = 2}},
       {"\x1Fn2: task-0(1)"}},
      {"heading followed by a heading",
       {heading(0, u"A"), heading(1, u"B")},
       {"\x1Fn1:", "\x1Fn2:"}},
      {"all items hidden",
       {heading(0, u"A"),
        {.type = ItemType::comment, .line = 1},
        {.type = ItemType::media, .line = 2}},
       {"\x1Fn1: comment-0(1)"}},
      {"only completed bullets",
       {heading(0, u"A"), {.type = ItemType::bullet, .line = 1, .completed = true}},
       {"\x1Fn1:"}},
      {"removed heading",
       {heading(0, u"A"),
        {.type = ItemType::task, .line = 1},
        {.type = ItemType::heading, .line = 2, .removed = true},
        {.type = ItemType::task, .line = 3}},
       {"\x1Fn1: task-0(2)"}},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(test.name);
    // Both media and comment are listed as hidden for each case, yet the comment item still shows
    // as comment-0(1); of the two, only the media item drops out.
    EXPECT_EQ(layoutOf(makeSections(itemsOf(test.items), {.hidden = {u"media", u"comment"}}, {},
                                    markup::TableFormat::kestrow)),
              test.layout);
  }
  // The counterpart of the empty heading above: here the one item under the heading is hidden, and
  // the whole section goes with it.
  const auto hiddenOnly = itemsOf({heading(0, u"A"), {.type = ItemType::media, .line = 1}});
  EXPECT_TRUE(
      makeSections(hiddenOnly, {.hidden = {u"media"}}, {}, markup::TableFormat::kestrow).empty());
}

TEST(SectionBuilder, idsAndCollapseKeysOfRepeatedHeadings) {
  // A node id takes precedence over heading and count. Without one, the heading is followed by the
  // separator and the count, and with neither heading nor node id the section is the top one. The
  // line number 3 appears in neither result.
  EXPECT_EQ(sectionID(u"A", 3, 0, document::NodeID{7}), US + u"n7");
  EXPECT_EQ(sectionID(u"A", 3, 1, std::nullopt), u"A" + US + u"1");
  EXPECT_EQ(sectionID(std::nullopt, std::nullopt, 0, std::nullopt), US + u"top");

  const auto items = itemsOf({{.type = ItemType::heading, .line = 0, .text = u"Notes"},
                              {.type = ItemType::task, .line = 1},
                              {.type = ItemType::heading, .line = 2, .text = u"Notes"},
                              {.type = ItemType::task, .line = 3}});
  const auto sections = makeSections(items, noLists(), {}, markup::TableFormat::kestrow);
  ASSERT_EQ(sections.size(), 2u);
  EXPECT_NE(sections[0]->id(), sections[1]->id());
  std::vector<std::pair<kf::Text, std::optional<kf::Text>>> pairs;
  for (const auto& section : sections) pairs.emplace_back(section->id(), section->heading());
  // A pair without a heading goes in as well, to check that it is given no collapse key.
  pairs.emplace_back(US + u"top", std::nullopt);
  // The stored key names the second "Notes", so that section alone may come back as collapsed.
  const auto collapsed = collapsedSectionIDs(pairs, {u"Notes" + US + u"1"});
  EXPECT_EQ(collapsed.keyByID.at(sections[0]->id()), u"Notes");
  EXPECT_EQ(collapsed.keyByID.at(sections[1]->id()), u"Notes" + US + u"1");
  EXPECT_EQ(collapsed.ids, (std::set<kf::Text>{sections[1]->id()}));
  EXPECT_FALSE(collapsed.keyByID.contains(US + u"top"));
}

// The key worked out for one section has to agree with the key the mapping over all sections gives
// it, or a section collapsed through one would not be found through the other.
TEST(SectionBuilder, aSectionsCollapseKeyOnItsOwnIsTheOneTheMappingGivesIt) {
  using Heading = std::optional<kf::Text>;
  struct Case {
    const char* name;
    std::vector<Heading> headings;  // the sections' in order; section i has id "s<i>"
    std::vector<Heading> keys;      // the key expected for each
  };
  // The count is the number of equal headings before this one, and a count of 0 is left out: A, B,
  // A, A gives A, B, then A with 1 and A with 2. An empty heading is still a heading, so its
  // second occurrence has the separator and 1 as its key. In the last case the first and third
  // sections share one key, so a key does not by itself single out a section.
  const std::vector<Case> cases = {
      {.name = "repeated",
       .headings = {u"A", u"B", u"A", u"A", u"B"},
       .keys = {u"A", u"B", u"A" + US + u"1", u"A" + US + u"2", u"B" + US + u"1"}},
      {.name = "empty headings count among themselves",
       .headings = {u"", u"A", u"", u""},
       .keys = {u"", u"A", US + u"1", US + u"2"}},
      {.name = "sections without a heading have none and are not counted",
       .headings = {std::nullopt, u"A", std::nullopt, u"A"},
       .keys = {std::nullopt, u"A", std::nullopt, u"A" + US + u"1"}},
      // A heading under another is one more section in order: its key counts every equal one.
      {.name = "nested",
       .headings = {u"Plan", u"Week", u"Plan", u"Week", u"Week"},
       .keys = {u"Plan", u"Week", u"Plan" + US + u"1", u"Week" + US + u"1", u"Week" + US + u"2"}},
      // Equal under NFC counts as equal; the key keeps the heading as written.
      {.name = "canonically equal",
       .headings = {u"Caf\u00e9", u"Cafe\u0301", u"Cafe"},
       .keys = {u"Caf\u00e9", u"Cafe\u0301" + US + u"1", u"Cafe"}},
      // A count written into a heading is text like any other.
      {.name = "heading that looks like a counted key",
       .headings = {u"A" + US + u"1", u"A", u"A"},
       .keys = {u"A" + US + u"1", u"A", u"A" + US + u"1"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<RenderedSectionPtr> sections;
    std::vector<std::pair<kf::Text, std::optional<kf::Text>>> pairs;
    for (size_t i = 0; i < c.headings.size(); ++i) {
      // The ids are plain positions, unrelated to the headings, so nothing in a key can come from
      // an id.
      const kf::Text id = u"s" + kf::toUtf16(std::to_string(i));
      sections.push_back(std::make_shared<RenderedSection>(
          RenderedSection::Init{.id = id, .heading = c.headings[i]}));
      pairs.emplace_back(id, c.headings[i]);
    }
    const CollapsedSections mapping = collapsedSectionIDs(pairs, {});
    ASSERT_EQ(c.keys.size(), sections.size());
    for (size_t i = 0; i < sections.size(); ++i) {
      SCOPED_TRACE(i);
      const kf::Text& id = sections[i]->id();
      // A section without a heading has no entry in the map. Looking it up with find turns that
      // into an empty optional, where at would throw.
      const auto mapped = mapping.keyByID.find(id);
      const Heading fromMapping =
          mapped == mapping.keyByID.end() ? Heading() : Heading(mapped->second);
      EXPECT_EQ(collapseKeyOf(sections, id), fromMapping);
      EXPECT_EQ(collapseKeyOf(sections, id), c.keys[i]);
    }
    // An unknown id gives the same empty result as a section without a heading.
    EXPECT_EQ(collapseKeyOf(sections, u"missing"), std::nullopt);
  }
}

// A section built alone is handed its own items and the note's pairs: each run of the note's
// items gets the texts the whole note gives those items.
TEST(SectionBuilder, footnoteTextsOfARunOfItemsAreThoseTheWholeNoteGivesThem) {
  // Item i sits on line i, which the range check further down relies on. The texts mark each
  // sentinel with a caret, and the offsets set below point at those carets: 3 and 8 in "see^
  // and^", 5 in "again^", 6 in "orphan^".
  const auto items =
      itemsOf({{.type = ItemType::bullet, .line = 0, .text = u"see^ and^"},
               {.type = ItemType::plainText, .line = 1, .text = u"plain"},
               {.type = ItemType::footnoteDefinition, .line = 2, .text = u"first"},
               {.type = ItemType::bullet, .line = 3, .text = u"again^"},
               {.type = ItemType::footnoteDefinition, .line = 4, .text = u"second"},
               {.type = ItemType::plainText, .line = 5, .text = u"orphan^"},
               {.type = ItemType::footnoteDefinition, .line = 6, .text = u"unpaired"}});
  // The item specs have no field for sentinels, so they are added to the finished item's content.
  const auto sentinelsAt = [&](size_t item, std::vector<formatting::SentinelToken> tokens) {
    items[item]->modifyContent(
        [&](formatting::InlineContent& content) { content.sentinels = std::move(tokens); });
  };
  using formatting::SentinelToken;
  sentinelsAt(0, {SentinelToken{3}, SentinelToken{8}});
  sentinelsAt(3, {SentinelToken{5}});
  sentinelsAt(5, {SentinelToken{6}});
  const std::vector<search::FootnotePair> pairs = {
      {.sentinelLineNumber = 0,
       .sentinelCharOffset = 3,
       .sentinelOrdinal = 1,
       .definitionLineNumber = 2},
      {.sentinelLineNumber = 0,
       .sentinelCharOffset = 8,
       .sentinelOrdinal = 2,
       .definitionLineNumber = 4},
      {.sentinelLineNumber = 3,
       .sentinelCharOffset = 5,
       .sentinelOrdinal = 3,
       .definitionLineNumber = 2},
      {.sentinelLineNumber = 5, .sentinelCharOffset = 6, .sentinelOrdinal = 4},
      {.definitionLineNumber = 6}};
  const auto whole = footnoteDisplayTexts(items, pairs);
  ASSERT_EQ(whole.size(), 6u);
  // Goes through every non-empty run, 28 for seven items. Many of them cut a sentinel off from its
  // definition, such as the run holding item 2 alone, so the ordinals have to come from the pairs
  // and not from counting within the run.
  for (size_t from = 0; from < items.size(); ++from) {
    for (size_t to = from + 1; to <= items.size(); ++to) {
      SCOPED_TRACE(testing::Message() << "items " << from << " to " << to);
      const std::vector<ItemNodePtr> run(items.begin() + static_cast<std::ptrdiff_t>(from),
                                         items.begin() + static_cast<std::ptrdiff_t>(to));
      std::unordered_map<int64_t, kf::Text> expected;
      for (const auto& [line, text] : whole) {
        if (line >= static_cast<int64_t>(from) && line < static_cast<int64_t>(to))
          expected.emplace(line, text);
      }
      // Comparing whole maps also catches a text given to a line outside the run, or to a line
      // that should have none.
      EXPECT_EQ(footnoteDisplayTexts(run, pairs), expected);
    }
  }
}

// Footnote texts belong to the shown copy of an item, never to the document's own item, and an
// item without such a text is passed on without copying.
TEST(SectionBuilder, footnoteTextsGoOnCopiesAndReplacementsKeepOnlyTheirLines) {
  formatting::InlineContent withSentinel;
  const auto items = itemsOf({{.type = ItemType::bullet, .line = 0, .text = u"see^"},
                              {.type = ItemType::bullet, .line = 1, .text = u"plain"},
                              {.type = ItemType::footnoteDefinition, .line = 2, .text = u"def"}});
  items[0]->modifyContent([](formatting::InlineContent& content) {
    content.sentinels = {formatting::SentinelToken{3}};
  });
  const std::vector<search::FootnotePair> pairs = {{.sentinelLineNumber = 0,
                                                    .sentinelCharOffset = 3,
                                                    .sentinelOrdinal = 2,
                                                    .definitionLineNumber = 2}};
  const auto texts = footnoteDisplayTexts(items, pairs);
  // The sentinel at offset 3 of "see^" gives way to its ordinal as a superscript 2. The definition
  // gets the same mark in front, followed by a space.
  EXPECT_EQ(texts.at(0), u"see\u00B2");
  EXPECT_EQ(texts.at(2), u"\u00B2 def");
  EXPECT_FALSE(texts.contains(1));
  // Without a paired definition the sentinel shows as an orphan.
  EXPECT_EQ(
      footnoteDisplayTexts(items, {{.sentinelLineNumber = 5, .definitionLineNumber = 9}}).at(0),
      u"see\u02E3");
  // A definition that no sentinel pairs with keeps ordinal 0 and shows the orphan mark, not a
  // superscript zero.
  EXPECT_EQ(footnoteDisplayTexts(items, {{.definitionLineNumber = 2}}).at(2), u"\u02E3 def");

  const auto descriptors = makeSectionDescriptors(items, {}, pairs);
  ASSERT_EQ(descriptors.size(), 1u);
  const auto& nodes = descriptors[0].nodes;
  // These are pointer comparisons: the first item was cloned to carry its display text, while the
  // second is the very object that was passed in.
  EXPECT_NE(nodes[0], items[0]);
  EXPECT_EQ(nodes[0]->displayContent(), u"see\u00B2");
  EXPECT_EQ(items[0]->displayContent(), std::nullopt) << "the document's item stays as it was";
  EXPECT_EQ(nodes[1], items[1]);

  const auto replacement = makeItem({.type = ItemType::task, .line = 1});
  const auto replaced = makeSectionDescriptors(
      items, {}, pairs, std::map<int64_t, ItemNodePtr>{{1, replacement}, {7, replacement}});
  ASSERT_EQ(replaced.size(), 1u);
  EXPECT_EQ(replaced[0].nodes, std::vector<ItemNodePtr>{replacement});
}

// Observation of one section and its groups: counts every announcement.
struct Counter {
  int count = 0;
  std::vector<sigc::connection> connections;
  // Declaring the copy constructor, even as deleted, suppresses the implicit default one, so it is
  // asked for here.
  Counter() = default;
  // The connected slots capture this object's address. A copy would hold the same connections
  // while the counts still went to the original.
  Counter(const Counter&) = delete;
  Counter& operator=(const Counter&) = delete;
  // The watched sections can outlive the counter, and a slot left connected would then write to a
  // destroyed object.
  ~Counter() {
    for (auto& connection : connections) connection.disconnect();
  }
  // Connects to the groups the section has at this moment. A group added later is not watched,
  // though its arrival can still be counted through the section's own signal.
  void watch(RenderedSection& section) {
    // The braced list deduces a single pointer type, so this compiles only while the listed
    // signals all have the same type.
    for (auto* signal : {&section.headingChanged(), &section.headingSegmentsChanged(),
                         &section.sectionLineNumberChanged(), &section.categoryGroupsChanged()}) {
      connections.push_back(signal->connect([this] { ++count; }));
    }
    for (const auto& group : section.categoryGroups()) {
      for (auto* signal : {&group->typeChanged(), &group->nodesChanged(), &group->runIndexChanged(),
                           &group->sourcePositionChanged(), &group->sortTierChanged(),
                           &group->calloutIdChanged(), &group->chunkNodesChanged()}) {
        connections.push_back(signal->connect([this] { ++count; }));
      }
    }
  }
};

TEST(SectionBuilder, updatingFromAnIdenticalBuildAnnouncesNothing) {
  const auto items = itemsOfTypes(
      {ItemType::heading, ItemType::task, ItemType::bullet, ItemType::numbered, ItemType::task});
  const auto shown = makeSections(items, noLists(), {}, markup::TableFormat::kestrow);
  ASSERT_EQ(shown.size(), 1u);
  // Takes a copy of the list, so the comparison after the merge is against the old group objects
  // and not against the section's current list.
  const auto groupsBefore = shown[0]->categoryGroups();
  // The groups are task-0, bullet-0, numbered-0 and task-1, so index 2 is the numbered run. Its
  // numbering is kept by reference to compare addresses later.
  const auto& numberingBefore = groupsBefore[2]->numbering();
  Counter counter;
  counter.watch(*shown[0]);

  const auto merged =
      mergeSections(shown, makeSections(items, noLists(), {}, markup::TableFormat::kestrow));
  // Equal here means the same section objects in the same order, since the vectors hold shared
  // pointers.
  EXPECT_EQ(merged, shown);
  EXPECT_EQ(shown[0]->categoryGroups(), groupsBefore);
  EXPECT_EQ(counter.count, 0);
  EXPECT_EQ(&groupsBefore[2]->numbering(), &numberingBefore) << "numbering stays cached";

  // A new node object on one line changes that group's nodes and chunks only.
  auto edited = items;
  // The new item has the same type, line and text as the one it replaces, so what the merge reacts
  // to is the different object.
  edited[2] = makeItem({.type = ItemType::bullet, .line = 2});
  (void)mergeSections(shown, makeSections(edited, noLists(), {}, markup::TableFormat::kestrow));
  // One announcement for the nodes and one for the chunks, both from the bullet group.
  EXPECT_EQ(counter.count, 2);
  EXPECT_EQ(shown[0]->categoryGroups(), groupsBefore);
  EXPECT_EQ(groupsBefore[1]->nodes().front(), edited[2]);
}

// Random edits on generated notes: merging each fresh build into the shown model gives what a
// build from scratch gives.
TEST(SectionBuilder, mergingFreshBuildsMatchesBuildingFromScratch) {
  // The fixed seed and the plain remainder give the same numbers on each run, so a failure can be
  // repeated.
  std::mt19937 random(61);
  const std::vector<ItemType> types = {
      ItemType::heading,        ItemType::task,      ItemType::bullet,  ItemType::numbered,
      ItemType::horizontalRule, ItemType::highlight, ItemType::callout, ItemType::code};
  const CategoryLists lists{.uplifted = {u"highlight"}, .downcast = {u"code"}};
  auto randomItem = [&](int64_t line) {
    const ItemType type = types[random() % types.size()];
    // Headings draw from three letters, so equal headings can turn up within one note.
    const kf::Text text = type == ItemType::heading ? kf::Text(1, u"ABC"[random() % 3]) : u"x";
    std::optional<kf::Text> callout;
    if (type == ItemType::callout) callout = kf::Text(1, u"ab"[random() % 2]);
    auto item = makeItem({.type = type,
                          .line = line,
                          .text = text,
                          .indent = static_cast<int64_t>(random() % 2),
                          .calloutId = callout});
    return item;
  };
  for (int note = 0; note < 20; ++note) {
    std::vector<ItemNodePtr> items;
    for (int64_t line = 0; line < 12; ++line) items.push_back(randomItem(line));
    auto shown = makeSections(items, lists, {}, markup::TableFormat::kestrow);
    for (int edit = 0; edit < 10; ++edit) {
      items[random() % items.size()] = randomItem(0);
      for (size_t line = 0; line < items.size(); ++line) {
        if (items[line]->range().start.line != static_cast<int64_t>(line)) {
          items[line] = randomItem(static_cast<int64_t>(line));
        }
      }
      shown = mergeSections(shown, makeSections(items, lists, {}, markup::TableFormat::kestrow));
      const auto scratch = makeSections(items, lists, {}, markup::TableFormat::kestrow);
      // This has to stop the test on a mismatch: the loops below index the scratch build by the
      // shown one's positions, which is valid only once both have equal numbers of sections and
      // groups.
      ASSERT_EQ(layoutOf(shown), layoutOf(scratch));
      for (size_t s = 0; s < shown.size(); ++s) {
        const auto& a = shown[s]->categoryGroups();
        const auto& b = scratch[s]->categoryGroups();
        for (size_t g = 0; g < a.size(); ++g) {
          EXPECT_EQ(a[g]->type(), b[g]->type());
          EXPECT_EQ(a[g]->chunkNodes(), b[g]->chunkNodes());
        }
      }
      // Created after the merge under test, so it counts only the repeated merge of unchanged
      // items, which must stay silent. It disconnects at the end of this edit, before the next one
      // changes the sections.
      Counter counter;
      for (const auto& section : shown) counter.watch(*section);
      (void)mergeSections(shown, makeSections(items, lists, {}, markup::TableFormat::kestrow));
      EXPECT_EQ(counter.count, 0);
    }
  }
}

// A built section is built again as it was, moved, from copies of its items (the same content)
// moved by one count of lines, and only from those: a copy whose other fields changed, lines
// moved by different counts, or block groups shared another way build it anew.
TEST(SectionBuilder, aBuiltSectionIsReusedOnlyForCopiesOfItsItemsMovedByOneCount) {
  // The two code lines share a block group, while the bullet belongs to none, which gives the
  // cases below something to split or leave.
  const std::vector<ItemNodePtr> items = {
      makeItem({.type = ItemType::bullet, .line = 1, .text = u"one"}),
      makeItem({.type = ItemType::code, .line = 2, .text = u"a", .group = u"g2"}),
      makeItem({.type = ItemType::code, .line = 3, .text = u"b", .group = u"g2"})};
  const SectionDescriptor built{.key = 0, .heading = u"H", .nodes = items, .hasItems = true};
  const BuiltSections::Entry entry = BuiltSections::record(built, nullptr);
  // Copies of the items, each moved by its count of lines and changed by `change`.
  const auto copies = [&](std::vector<int64_t> moves,
                          const std::function<void(size_t, document::ItemNode&)>& change) {
    SectionDescriptor descriptor = built;
    // The section's key moves with its first item, as it would when lines are inserted above the
    // section.
    descriptor.key = *built.key + moves.front();
    for (size_t i = 0; i < items.size(); ++i) {
      ItemNodePtr copy = items[i]->clone();
      copy->setRange(document::SourceRange::wholeLine(items[i]->lineNumber() + moves[i]));
      // The change is made after the move, and on a clone, so the items behind the record stay as
      // built.
      change(i, *copy);
      descriptor.nodes[i] = std::move(copy);
    }
    return BuiltSections::shiftIfReusable(entry, descriptor);
  };
  const auto unchanged = [](size_t, document::ItemNode&) {};
  // A shift of 0 is a successful match and differs from an empty result, so callers have to test
  // for a value and not for a nonzero number.
  EXPECT_EQ(BuiltSections::shiftIfReusable(entry, built), 0);
  EXPECT_EQ(copies({3, 3, 3}, unchanged), 3);
  // The last item moved by 4 and the others by 3, so no single shift describes the section.
  EXPECT_EQ(copies({3, 3, 4}, unchanged), std::nullopt);

  struct Case {
    const char* name;
    size_t index;  // the item changed
    std::function<void(document::ItemNode&)> change;
  };
  // Each change touches one item while all three lines move by 3, so the change alone must prevent
  // the reuse. In the last two cases one code line leaves the shared group or gets a group of its
  // own.
  const Case cases[] = {
      {"another type", 0, [](auto& item) { item.setType(ItemType::task); }},
      {"another indent", 0, [](auto& item) { item.setIndentLevel(1); }},
      {"a callout", 0, [](auto& item) { item.setCalloutId(kf::Text(u"c")); }},
      {"a block's name", 1, [](auto& item) { item.setParentBlockName(u"n"); }},
      {"a language hint", 2, [](auto& item) { item.setOwnLanguageHint(u"py"); }},
      {"a block group left", 2, [](auto& item) { item.setParentBlockGroupId({}); }},
      {"a block group split", 2, [](auto& item) { item.setParentBlockGroupId(u"g3"); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(copies({3, 3, 3},
                     [&](size_t i, document::ItemNode& item) {
                       if (i == c.index) c.change(item);
                     }),
              std::nullopt);
  }
  // A block group's id names its opening line, so it moves with the lines.
  EXPECT_EQ(copies({3, 3, 3},
                   [](size_t i, auto& item) {
                     if (i > 0) item.setParentBlockGroupId(u"g5");
                   }),
            3);
}

// The record holds each item's content as built, through copies and moves of it, and lets go of
// it with the record: an item whose content changed in place since is built anew, whatever the
// new content's address.
TEST(SectionBuilder, aBuiltRecordHoldsTheContentsItWasBuiltFrom) {
  const std::vector<ItemNodePtr> items = {makeItem({.line = 4, .text = u"four"}),
                                          makeItem({.line = 9, .text = u"nine"})};
  const formatting::SharedContent first = items[0]->sharedContent();
  // The baseline already includes this local handle and the item's own hold, so the checks below
  // measure changes against it and do not assume an absolute number.
  const long held = first.use_count();
  const SectionDescriptor built{.key = 0, .heading = u"H", .nodes = items, .hasItems = true};
  BuiltSections::Entry entry = BuiltSections::record(built, nullptr);
  // The descriptor holds the items and not their contents, so the one extra hold comes from the
  // record.
  EXPECT_EQ(first.use_count(), held + 1);
  ASSERT_EQ(entry.items.size(), 2u);
  EXPECT_EQ(entry.items.content(1), items[1]->sharedContent());
  EXPECT_EQ((std::pair{entry.firstLine, entry.lastLine}), (std::pair{4, 9}));
  {
    // Copying the record's items takes its own hold on each content.
    BuiltItems copy = entry.items;
    EXPECT_EQ(first.use_count(), held + 2);
    EXPECT_EQ(copy.line(1), 9);
    // Assigning over the copy has to release what it held before. The new list covers only the
    // second item, so the hold on the first content goes.
    copy = BuiltItems(std::vector<ItemNodePtr>{items[1]});
    EXPECT_EQ(first.use_count(), held + 1);
    // A move hands the holds over without adding any, and leaves the source empty.
    copy = std::move(entry.items);
    EXPECT_TRUE(entry.items.empty());
    EXPECT_EQ(first.use_count(), held + 1);
    // Moved back before the block ends, since the copy's destruction would otherwise release the
    // contents the record needs.
    entry.items = std::move(copy);
  }
  EXPECT_EQ(first.use_count(), held + 1);
  EXPECT_EQ(BuiltSections::shiftIfReusable(entry, built), 0);

  // The new content reads the same but is another object. The record still holds the old one, so
  // its address cannot be used again for the new content, and comparing addresses is enough to
  // notice the change.
  items[0]->setContent(formatting::InlineContent{.rawText = u"four"});
  EXPECT_EQ(BuiltSections::shiftIfReusable(entry, built), std::nullopt);
  entry.moveLines(-3);
  EXPECT_EQ((std::pair{entry.itemLine(0), entry.itemLine(1)}), (std::pair{int64_t{1}, int64_t{6}}));
  EXPECT_EQ((std::pair{entry.firstLine, entry.lastLine}), (std::pair{1, 6}));
  entry = {};
  // One less than the baseline: the item gave up its hold when its content was replaced, and
  // clearing the record gave up the other.
  EXPECT_EQ(first.use_count(), held - 1);
}

// Segments are compared by what they contain, whether they are held through an item's content or
// given as a list. Having no segments differs from having some, even under the same heading text.
TEST(SectionBuilder, aBuiltSectionIsReusedOnlyUnderHeadingSegmentsThatReadTheSame) {
  const auto heading = [](std::vector<formatting::InlineSegment> segments) {
    return makeItem({.type = ItemType::heading, .text = u"H", .segments = std::move(segments)});
  };
  const formatting::InlineSegment plain{formatting::InlineSegment::Literal{u"H"}};
  const formatting::InlineSegment other{formatting::InlineSegment::Literal{u"other"}};
  const ItemNodePtr builtHeading = heading({plain});
  const std::vector<ItemNodePtr> items = {makeItem({.line = 1})};
  const SectionDescriptor built{.key = 0,
                                .heading = u"H",
                                .headingSegments = HeadingSegments(builtHeading->sharedContent()),
                                .nodes = items,
                                .hasItems = true};
  const BuiltSections::Entry entry = BuiltSections::record(built, nullptr);
  EXPECT_EQ(built.headingSegments.copy(), std::vector<formatting::InlineSegment>{plain});
  EXPECT_EQ(HeadingSegments().copy(), std::nullopt);

  struct Case {
    const char* name;
    HeadingSegments segments;
    bool reused;
  };
  const Case cases[] = {
      {"the same heading item", HeadingSegments(builtHeading->sharedContent()), true},
      {"another item of the same segments", HeadingSegments(heading({plain})->sharedContent()),
       true},
      {"other segments", HeadingSegments(heading({other})->sharedContent()), false},
      {"more segments", HeadingSegments(heading({plain, other})->sharedContent()), false},
      {"none: a display text", HeadingSegments(), false},
      {"a list of the same segments", HeadingSegments(std::vector{plain}), true},
      {"a list of other segments", HeadingSegments(std::vector{other}), false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Everything but the segments stays as recorded, so they alone decide whether the section is
    // reused.
    SectionDescriptor descriptor = built;
    descriptor.headingSegments = c.segments;
    EXPECT_EQ(BuiltSections::shiftIfReusable(entry, descriptor).has_value(), c.reused);
  }

  // A shown section announces its segments only when they read otherwise.
  RenderedSection section({.id = u"H", .heading = u"H", .headingSegments = built.headingSegments});
  int announced = 0;
  const sigc::connection connection =
      section.headingSegmentsChanged().connect([&] { ++announced; });
  // The list equals what the section holds through the heading's content, so the change of form is
  // not announced.
  section.setHeadingSegments(std::vector{plain});
  EXPECT_EQ(announced, 0);
  section.setHeadingSegments(HeadingSegments(heading({other})->sharedContent()));
  EXPECT_EQ(announced, 1);
  EXPECT_EQ(section.headingSegments().copy(), std::vector{other});
  // Going from some segments to none counts as reading otherwise and is announced.
  section.setHeadingSegments(std::nullopt);
  EXPECT_EQ(announced, 2);
  EXPECT_FALSE(section.headingSegments().has_value());
}

// A heading's words can be held through the item's shared content or given directly. Both forms
// have to behave like an optional text, so that code can compare them without knowing which it
// has.
TEST(SectionBuilder, aHeadingsWordsReadAndCompareAsTheOptionalTheyStandFor) {
  const auto headingOf = [](const char16_t* words) {
    return makeItem({.type = ItemType::heading, .text = words})->sharedContent();
  };
  const formatting::SharedContent launch = headingOf(u"Launch");
  const HeadingText held(launch);
  EXPECT_EQ(*held, u"Launch");
  EXPECT_EQ(held->size(), 6u);
  EXPECT_EQ(static_cast<std::optional<kf::Text>>(held), std::optional<kf::Text>(u"Launch"));
  EXPECT_EQ(static_cast<std::optional<kf::Text>>(HeadingText()), std::nullopt);

  struct Case {
    const char* name;
    HeadingText heading;
    std::optional<kf::Text> words;  // what the heading stands for
  };
  // Empty words and no heading are kept apart: the first has a value, the second does not. Three
  // of the entries read "Launch" in different forms and must compare equal to one another.
  const Case cases[] = {
      {"none", HeadingText(), std::nullopt},
      {"none given as an empty optional", HeadingText(std::nullopt), std::nullopt},
      {"held through the item's content", held, u"Launch"},
      {"another content of the same words", HeadingText(headingOf(u"Launch")), u"Launch"},
      {"given as words", u"Launch", u"Launch"},
      {"empty words", HeadingText(std::optional<kf::Text>(u"")), u""},
      {"other words", HeadingText(headingOf(u"Landing")), u"Landing"},
  };
  for (const Case& a : cases) {
    SCOPED_TRACE(a.name);
    EXPECT_EQ(a.heading.has_value(), a.words.has_value());
    EXPECT_EQ(static_cast<bool>(a.heading), a.words.has_value());
    // The fallback differs from all the words in the table, so a heading wrongly taken as absent
    // would show up here.
    EXPECT_EQ(a.heading.value_or(u"?"), a.words.value_or(u"?"));
    // Against an optional, either way round and with either operator.
    for (const Case& b : cases) {
      SCOPED_TRACE(b.name);
      // The standard optional's own comparison serves as the model, and each form of comparison on
      // the heading has to agree with it.
      const bool same = a.words == b.words;
      EXPECT_EQ(a.heading == b.heading, same);
      EXPECT_EQ(a.heading == b.words, same);
      EXPECT_EQ(b.words == a.heading, same);
      EXPECT_EQ(b.words != a.heading, !same);
      // Comparing against bare words needs a value on this side, since dereferencing an empty
      // optional is undefined.
      if (b.words) {
        EXPECT_EQ(a.heading == *b.words, same);
        EXPECT_EQ(*b.words != a.heading, !same);
      }
    }
  }
}

}  // namespace section_builder_test
}  // namespace kestrow::rendered
