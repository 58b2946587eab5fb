/*
 * Checks the segments a line of text is made of: how they are cut from formatted spans, how they
 * label themselves, and how contents compare, hash, copy and move. Many cases copy or move a
 * value, change or release one side, and then read the other, because links, embeds and metadata
 * are kept out of line and must not end up shared between copies. The later tests cover contents
 * held through a counted handle, which must read like their source and stay alive as long as the
 * handle or the raw text taken from it. The segment list is compared step by step with a
 * std::vector that gets the same writes.
 */
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/formatting/InlineFormatResult.h"
#include "core/formatting/InlineSegment.h"

namespace kestrow::formatting {
namespace {

using Segment = InlineSegment;

// Builds a result by hand, without parsing, so a test can give overlapping or overlong ranges
// directly. Source spans and code ranges are left empty, and no source map is given.
InlineFormatResult formatted(kf::Text text, std::vector<InlineFormat> formats) {
  return InlineFormatResult(std::move(text), std::move(formats), {}, std::nullopt, {});
}

// Segments cannot overlap, so the text is walked from the left and each format gets what the ones
// before it have not taken. Text between formats becomes literal segments.
TEST(InlineContent, segmentsFromSpansCutsOverlapsAndDropsNestedFormats) {
  struct Case {
    const char* name;
    std::vector<InlineFormat> formats;
    std::vector<Segment> expected;
  };
  const kf::Text text = u"0123456789";
  // In the overlap case bold takes 0 to 5, so italic, which spans 3 to 7, keeps 5 to 7, "56". A
  // nested format has nothing left after its parent and disappears. A range of {8, 10} is cut at
  // the end of the text to "89".
  const std::vector<Case> cases{
      {.name = "no formats", .formats = {}, .expected = {{Segment::Literal{text}}}},
      {.name = "nested is dropped",
       .formats = {{{0, 5}, InlineStyle::bold}, {{2, 2}, InlineStyle::italic}},
       .expected = {{Segment::Bold{u"01234"}}, {Segment::Literal{u"56789"}}}},
      {.name = "overlap keeps its tail",
       .formats = {{{0, 5}, InlineStyle::bold}, {{3, 4}, InlineStyle::italic}},
       .expected = {{Segment::Bold{u"01234"}},
                    {Segment::Italic{u"56"}},
                    {Segment::Literal{u"789"}}}},
      {.name = "cut at the end",
       .formats = {{{8, 10}, InlineStyle::code}},
       .expected = {{Segment::Literal{u"01234567"}}, {Segment::Code{u"89"}}}},
      {.name = "same start: the first wins",
       .formats = {{{4, 2}, InlineStyle::boldItalic}, {{4, 3}, InlineStyle::bold}},
       .expected = {{Segment::Literal{u"0123"}},
                    {Segment::BoldItalic{u"45"}},
                    {Segment::Bold{u"6"}},
                    {Segment::Literal{u"789"}}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(InlineContent::segmentsFromSpans(formatted(text, c.formats)), c.expected);
  }
  // An empty text gives no segments at all, not one empty literal.
  EXPECT_TRUE(InlineContent::segmentsFromSpans(formatted(u"", {})).empty());
  EXPECT_TRUE(InlineContent::fromFormattedText(u"", {}).segmentView().empty());
  // Unlike the cases above, this one goes through the markers in the text, so it covers the path
  // from raw input to segments.
  EXPECT_EQ(InlineContent::fromFormattedText(u"**a** b", {}).segmentView(),
            (std::vector<Segment>{{Segment::Bold{u"a"}}, {Segment::Literal{u" b"}}}));
}

// An empty display text counts as none, but an empty fragment still counts as a fragment: it gives
// "Note#", while a link without one gives "Note". The segment holding the link must report the
// same label as its plain text.
TEST(NoteLinkSpan, isLabelledByItsDisplayTextElseTargetAndFragment) {
  struct Case {
    NoteLinkSpan link;
    kf::Text label;
  };
  const std::vector<Case> cases{
      {.link = {.target = u"Note", .fragment = u"Intro", .displayText = u"see here"},
       .label = u"see here"},
      {.link = {.target = u"Note", .fragment = u"Intro"}, .label = u"Note#Intro"},
      {.link = {.target = u"", .fragment = u"Intro"}, .label = u"#Intro"},
      {.link = {.target = u"Note"}, .label = u"Note"},
      {.link = {.target = u"Note", .fragment = u""}, .label = u"Note#"},
      {.link = {.target = u"Note", .displayText = u""}, .label = u"Note"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(kf::toUtf8(c.label));
    EXPECT_EQ(c.link.displayLabel(), c.label);
    EXPECT_EQ(Segment{c.link}.plainText(), c.label);
  }
}

TEST(InlineContent, comparesAndHashesEveryField) {
  const NoteLinkSpan link{.target = u"Note", .sourceRange = {0, 8}};
  NoteLinkSpan resolved = link;
  // The two links differ in nothing but their resolution, so this fails if that field is left out
  // of either the comparison or the hash. Code that looks for changed contents would otherwise
  // miss a link that has just been resolved.
  resolved.resolution = {NoteLinkResolution::Resolved{u"Note.kestrow"}};
  const InlineContent a{.rawText = u"[[Note]]", .segments = {{link}}};
  const InlineContent b{.rawText = u"[[Note]]", .segments = {{resolved}}};
  EXPECT_NE(a, b);
  EXPECT_NE(std::hash<InlineContent>{}(a), std::hash<InlineContent>{}(b));
  // Equal contents must hash alike, as hashed containers rely on it. The copy makes sure that the
  // hash comes from the values and not from the addresses of the boxed spans.
  EXPECT_EQ(std::hash<InlineContent>{}(a), std::hash<InlineContent>{}(InlineContent(a)));

  // The same sentinels in another order make a different content.
  const InlineContent one{.rawText = u"a^ b^", .sentinels = {{1}, {4}}};
  const InlineContent swapped{.rawText = u"a^ b^", .sentinels = {{4}, {1}}};
  EXPECT_NE(one, swapped);

  // Metadata adds nothing to the plain text, whatever pairs it holds, and counts as opaque. An
  // embed gives its raw text instead.
  EXPECT_EQ((Segment{InlineMetadataSpan{.pairs = {{u"k", u"v"}}}}.plainText()), u"");
  EXPECT_TRUE(Segment{InlineMetadataSpan{}}.isOpaque());
  EXPECT_FALSE(Segment{Segment::Literal{u"x"}}.isOpaque());
  EXPECT_EQ((Segment{InlineEmbedSpan{.content = {.rawText = u"2+2"}}}.plainText()), u"2+2");
  EXPECT_TRUE((InlineContent{.segments = {{InlineMetadataSpan{}}}}.hasInlineMetadata()));
}

// Links, embeds and metadata live out of line in their segments. A copy must own its spans (the
// note link pass resolves links in a copy of an item's content), and every accessor must see
// through to the span itself.
TEST(InlineSegment, spanCopiesAreIndependentAndEveryAccessorSeesThroughTheBox) {
  // The ranges follow the raw text: "[[Note]]" takes units 0 to 8, the space is unit 8, and the
  // embed's 5 units start at 9.
  const InlineContent original{
      .rawText = u"[[Note]] {= 1}",
      .segments = {{NoteLinkSpan{.target = u"Note", .sourceRange = {0, 8}}},
                   {Segment::Literal{u" "}},
                   {InlineEmbedSpan{.type = InlineEmbedType::math,
                                    .content = {.rawText = u"1"},
                                    .sourceRange = {9, 5}}}}};
  InlineContent copy = original;
  ASSERT_EQ(copy, original);
  // Writes through both getIf and get, since each of them must reach the copy's own span. Had the
  // copy taken over the pointer alone, the original would change as well.
  copy.segments[0].getIf<NoteLinkSpan>()->resolution = {NoteLinkResolution::Missing{}};
  copy.segments[2].get<InlineEmbedSpan>().content.rawText = u"2";
  EXPECT_EQ(original.segmentView()[0].get<NoteLinkSpan>().resolution, NoteLinkResolution{});
  EXPECT_EQ(original.segmentView()[2].get<InlineEmbedSpan>().content.rawText, u"1");
  EXPECT_NE(copy, original);

  InlineContent assigned;
  // Assignment is a separate path from copy construction, so it is checked again with its own
  // write.
  assigned = copy;
  assigned.segments[0].get<NoteLinkSpan>().target = u"Other";
  EXPECT_EQ(copy.segments[0].get<NoteLinkSpan>().target, u"Note");
  // A moved-from span segment takes a new value.
  const Segment moved = std::move(assigned.segments[0]);
  // The segment was moved from just above, so its old value may not be relied on, but assigning to
  // it must work. The value moved out must not be touched by this.
  assigned.segments[0] = original.segmentView()[0];
  EXPECT_EQ(assigned.segments[0], original.segmentView()[0]);
  EXPECT_EQ(moved.get<NoteLinkSpan>().target, u"Other");

  // Has one overload for each kind of segment and takes the spans themselves, so it fits when
  // visit unwraps the box before calling it.
  struct Kind {
    const char* operator()(const Segment::Literal&) const { return "literal"; }
    const char* operator()(const Segment::Bold&) const { return "bold"; }
    const char* operator()(const Segment::Italic&) const { return "italic"; }
    const char* operator()(const Segment::BoldItalic&) const { return "boldItalic"; }
    const char* operator()(const Segment::Code&) const { return "code"; }
    const char* operator()(const NoteLinkSpan&) const { return "link"; }
    const char* operator()(const InlineEmbedSpan&) const { return "embed"; }
    const char* operator()(const InlineMetadataSpan&) const { return "metadata"; }
  };
  struct Case {
    Segment segment;
    std::string kind;
  };
  const std::vector<Case> cases{{{Segment::Literal{u"a"}}, "literal"},
                                {{Segment::Code{u"a"}}, "code"},
                                {{NoteLinkSpan{.target = u"a"}}, "link"},
                                {{InlineEmbedSpan{}}, "embed"},
                                {{InlineMetadataSpan{}}, "metadata"}};
  // Asks each segment in three ways, visit, holds and getIf, and they must agree. getIf gives null
  // for a kind the segment does not hold.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.kind);
    EXPECT_EQ(c.segment.visit(Kind{}), c.kind);
    EXPECT_EQ(c.segment.holds<Segment::Literal>(), c.kind == "literal");
    EXPECT_EQ(c.segment.holds<NoteLinkSpan>(), c.kind == "link");
    EXPECT_EQ(c.segment.getIf<InlineEmbedSpan>() != nullptr, c.kind == "embed");
    EXPECT_EQ(c.segment.getIf<InlineMetadataSpan>() != nullptr, c.kind == "metadata");
  }
}

// A shared content may keep its raw text once for a literal run of the whole text: it must read,
// compare and hash as the content it was made from, and whatever is copied or moved out of it
// must outlive it.
TEST(InlineContent, aSharedContentReadsAsItsSourceAndWhatIsCopiedOutOfItOutlivesIt) {
  // Each case is one shape of content. The raw text can stand in for a literal when that literal
  // is the only segment and equal to it; the other cases differ in one way, such as an escape that
  // makes the literal shorter than the raw text.
  struct Case {
    const char* name;
    InlineContent source;
  };
  const kf::Text line = u"a plain line, longer than a short text's own room";
  const std::vector<Case> cases{
      {.name = "plain line", .source = {.rawText = line, .segments = {{Segment::Literal{line}}}}},
      {.name = "short plain line",
       .source = {.rawText = u"ab", .segments = {{Segment::Literal{u"ab"}}}}},
      {.name = "with sentinels",
       .source = {.rawText = line, .segments = {{Segment::Literal{line}}}, .sentinels = {{3}}}},
      {.name = "literal apart from the raw text",
       .source = {.rawText = u"\\*not emphasis",
                  .segments = {{Segment::Literal{u"*not emphasis"}}}}},
      {.name = "styled", .source = InlineContent::fromFormattedText(u"**a** plain tail", {})},
      {.name = "link then literal",
       .source = {.rawText = u"[[Note]] tail",
                  .segments = {{NoteLinkSpan{.target = u"Note", .sourceRange = {0, 8}}},
                               {Segment::Literal{u" tail"}}}}},
      {.name = "code alone", .source = {.rawText = u"`x`", .segments = {{Segment::Code{u"x"}}}}},
      {.name = "empty", .source = {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A copy is handed over, so the source stays whole to compare with.
    SharedContent shared = InlineContent::shared(InlineContent(c.source));
    EXPECT_EQ(*shared, c.source);
    EXPECT_EQ(std::hash<InlineContent>{}(*shared), std::hash<InlineContent>{}(c.source));
    // Must hold before the loop below, which indexes both views with the same number.
    ASSERT_EQ(shared->segmentView().size(), c.source.segmentView().size());
    for (std::size_t i = 0; i < c.source.segmentView().size(); ++i) {
      EXPECT_EQ(shared->segmentView()[i].plainText(), c.source.segmentView()[i].plainText());
    }

    // Taken while the shared content is alive and read after it is gone. A copy that still pointed
    // into the shared raw text would fail there.
    const InlineContent copy = *shared;
    // A copy holds its segments, to be written like any content's.
    InlineContent written = *shared;
    // Writing needs real segments in the copy, even where the shared content keeps none of its own
    // for a plain line. The shared one must still read as before.
    written.segments.push_back(Segment::Code{u"x"});
    ASSERT_EQ(written.segmentView().size(), c.source.segmentView().size() + 1);
    EXPECT_EQ(written.segmentView().back(), Segment(Segment::Code{u"x"}));
    EXPECT_EQ(shared->segmentView(), c.source.segmentView());
    const std::vector<Segment> segments = shared->segmentView().toVector();
    Segment assigned;
    // The front of an empty view may not be read, so for the empty case the segment stays as it
    // was built.
    if (!shared->segmentView().empty()) assigned = shared->segmentView().front();
    // This was the only handle, so the content ends here and the checks below read nothing but
    // what was copied out.
    shared.reset();
    EXPECT_EQ(copy, c.source);
    EXPECT_EQ(segments, c.source.segmentView());
    if (!c.source.segmentView().empty()) {
      EXPECT_EQ(assigned, c.source.segmentView().front());
    }
  }
}

// A list is written as a vector is: pushed one at a time past its room, shrunk, changed in place,
// copied, moved and cleared, it reads as the vector written the same way. Long texts, so that a
// segment moved or freed with its room gone reads wrong (or trips the address sanitizer).
TEST(InlineSegmentList, readsAsTheVectorWrittenTheSameWay) {
  // The kind goes round in threes and the letter in twenty-sixes, so a segment that lands in the
  // wrong place reads differently from its neighbours. Index 2, for example, is a link whose
  // target is 40 times "c" and whose range is {2, 4}.
  const auto segmentAt = [](std::size_t at) {
    const kf::Text text = kf::Text(40, static_cast<char16_t>(u'a' + at % 26));
    if (at % 3 == 1) return Segment(Segment::Code{text});
    if (at % 3 == 2)
      return Segment(NoteLinkSpan{.target = text, .sourceRange = {static_cast<int64_t>(at), 4}});
    return Segment(Segment::Literal{text});
  };
  // The counts run from an empty list to 17, so growth and shrinking happen at several sizes, with
  // and without room to spare.
  for (const std::size_t count : {0, 1, 2, 3, 5, 8, 9, 17}) {
    SCOPED_TRACE(count);
    std::vector<Segment> expected;
    InlineContent content{.rawText = u"raw"};
    for (std::size_t i = 0; i < count; ++i) {
      expected.push_back(segmentAt(i));
      content.segments.push_back(segmentAt(i));
      // Compared after each push, so a fault in growing is reported at the size where it happens.
      ASSERT_EQ(content.segmentView(), expected);
    }
    content.segments.shrink_to_fit();
    EXPECT_EQ(content.segmentView(), expected);

    // Changed in place, through the index and through iteration.
    if (count > 0) {
      // The last segment becomes bold whatever it was, so the loop below no longer sees it as
      // code. With a count of 5, index 4 ends as bold while index 1 turns from code to italic.
      content.segments[count - 1] = Segment::Bold{u"last"};
      expected[count - 1] = Segment::Bold{u"last"};
    }
    for (Segment& segment : content.segments) {
      // The new italic copies the text out of the code segment before the assignment replaces that
      // segment. After it the pointer is dangling and must not be used.
      if (const auto* code = segment.getIf<Segment::Code>()) segment = Segment::Italic{code->text};
    }
    for (Segment& segment : expected) {
      if (const auto* code = segment.getIf<Segment::Code>()) segment = Segment::Italic{code->text};
    }
    EXPECT_EQ(content.segmentView(), expected);
    EXPECT_EQ(content.segments.end() - content.segments.begin(), static_cast<long>(count));

    // Copies own their segments: writing one leaves the other.
    InlineContent copy = content;
    EXPECT_EQ(copy, content);
    copy.segments.push_back(Segment::Code{u"more"});
    EXPECT_EQ(content.segmentView(), expected);
    EXPECT_EQ(copy.segmentView().size(), count + 1);
    // Assigns over a list that is one longer, so the extra segment has to go.
    copy = content;
    EXPECT_EQ(copy.segmentView(), expected);

    // Made from the vector, and moved on.
    InlineSegmentList made(expected);
    EXPECT_EQ(made, content.segments);
    InlineSegmentList moved(std::move(made));
    EXPECT_EQ(moved, content.segments);
    // Starts with a segment of its own, which the move assignment has to release.
    InlineSegmentList assigned{Segment::Code{u"gone"}};
    assigned = std::move(moved);
    EXPECT_EQ(assigned, content.segments);

    content.segments.clear();
    EXPECT_TRUE(content.segmentView().empty());
    // A cleared list must take new segments again, and the copy made earlier must not notice
    // either step.
    content.segments.push_back(segmentAt(0));
    EXPECT_EQ(content.segmentView(), std::vector<Segment>{segmentAt(0)});
    EXPECT_EQ(copy.segmentView(), expected);
  }
}

// A shared content's raw text holds the content: the content is read back from the text or any
// copy of it, lives while any of them does, and is counted once for each holder of either kind.
// No other text reads back as a content, however equal its words.
TEST(InlineContent, aSharedContentLivesWhileItOrItsRawTextIsHeld) {
  // Run with a long text and an empty one, since an empty raw text must hold its content just as
  // well.
  const kf::Text line = u"a plain line, longer than a short text's own room";
  for (const kf::Text& text : {line, kf::Text()}) {
    SCOPED_TRACE(text.size());
    SharedContent shared = InlineContent::shared(
        {.rawText = text, .segments = {{Segment::Literal{text}}}, .sentinels = {{1}}});
    // Has the same words but is a content of its own, so the two handles must differ.
    const SharedContent other = InlineContent::shared({.rawText = text});
    EXPECT_NE(shared, other);
    EXPECT_EQ(shared.use_count(), 1);
    std::optional<kf::SharedText> raw = shared.rawText();
    EXPECT_EQ(*raw, text);
    // The handle gives the content's own raw text, at the same address, and not a copy of it.
    EXPECT_EQ(&raw->text(), &shared->rawText);
    EXPECT_EQ(SharedContent::holding(*raw), shared);
    // One for the content handle and one for the raw text. The handle made in the line above was a
    // temporary and is gone by now.
    EXPECT_EQ(shared.use_count(), 2);

    // Kept as a bare address to show later that the very same content comes back. After the reset
    // the raw text is all that keeps it alive.
    const InlineContent* content = shared.get();
    shared.reset();
    EXPECT_FALSE(shared);
    const SharedContent again = SharedContent::holding(*raw);
    ASSERT_EQ(again.get(), content);
    EXPECT_EQ(again->segmentView(), (std::vector<Segment>{{Segment::Literal{text}}}));
    EXPECT_EQ(again->sentinels.size(), 1u);
    // The count covers the new handle and the raw text, and drops to 1 once the raw text is let
    // go.
    EXPECT_EQ(again.use_count(), 2);
    raw.reset();
    EXPECT_EQ(again.use_count(), 1);
    EXPECT_EQ(again->rawText, text);

    // None of the three came straight from a shared content: one is empty, one is built from an
    // equal text, and one is spliced from a text that is held. The splice makes a new text and
    // does not carry the content along.
    for (const kf::SharedText& unheld : {kf::SharedText(), kf::SharedText(text),
                                         kf::SharedText::spliced(other.rawText(), 0, 0, u"+")}) {
      EXPECT_FALSE(SharedContent::holding(unheld));
    }
  }
  // A handle that holds nothing is false, equals nullptr and can still be asked for its raw text,
  // which is empty.
  EXPECT_FALSE(SharedContent());
  EXPECT_EQ(SharedContent(), nullptr);
  EXPECT_TRUE(SharedContent().rawText().empty());
}

}  // namespace
}  // namespace kestrow::formatting
