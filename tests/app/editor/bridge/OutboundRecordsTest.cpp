/*
 * Checks how records are encoded as JSON and decoded again, and how capture bar texts and code
 * token classes are built. Random records pass through encodeRecord, the writer, the parser and
 * decodeRecord and must come out equal. Fixed cases then pin down the exact text and error
 * wording, which a round trip cannot show.
 */
#include <gtest/gtest.h>

#include "app/editor/bridge/OutboundRecords.h"
#include "app/editor/bridge/RecordCodec.h"
#include "platform/base/JsonWriter.h"
#include "tests/app/editor/bridge/RandomRecords.h"

namespace kestrow::editor {
namespace {

std::string written(const kf::Json& value) {
  // Sorting the keys makes the expected text independent of the order in which fields are encoded,
  // which is why "kind" stands between "fromLine" and "spans" in the set op.
  return *kf::writeJson(value, {.keyOrder = kf::JsonKeyOrder::sorted});
}

// R must be comparable and known to RandomRecords and the codec. A failed assertion leaves this
// function only, so the caller goes on with the next record type.
template <class R>
void expectRoundTrips(testing::RandomRecords& random) {
  for (int round = 0; round < 40; ++round) {
    const R record = random.make<R>();
    // Going through text, and not just through the Json value, also tests what the writer and
    // parser do to numbers and strings.
    const std::string text = *kf::writeJson(encodeRecord(record));
    SCOPED_TRACE(text);
    auto parsed = kf::parseJson(text);
    ASSERT_TRUE(parsed.has_value());
    auto decoded = decodeRecord<R>(*parsed);
    ASSERT_TRUE(decoded.has_value()) << decoded.error().describe();
    EXPECT_EQ(*decoded, record);
  }
}

TEST(OutboundRecords, randomRecordsSurviveEncodingAndDecoding) {
  // One generator serves all the types, so adding or moving a call changes the records drawn for
  // those after it.
  testing::RandomRecords random(99);
  expectRoundTrips<SelectionRange>(random);
  expectRoundTrips<EditorAppearance>(random);
  expectRoundTrips<PrefixMappingEntry>(random);
  expectRoundTrips<EditorShortcutBinding>(random);
  expectRoundTrips<EditorStrings>(random);
  expectRoundTrips<EditorConfig>(random);
  expectRoundTrips<CodeTokenSpan>(random);
  expectRoundTrips<CodeBlockDecorationOp>(random);
  expectRoundTrips<ActionLineResolution>(random);
  expectRoundTrips<MediaLineState>(random);
  expectRoundTrips<SpellingMarkSpan>(random);
  expectRoundTrips<SpellingMarkOp>(random);
  expectRoundTrips<AutocompleteOption>(random);
  expectRoundTrips<AutocompleteResult>(random);
  expectRoundTrips<MediaInsertionResult>(random);
  expectRoundTrips<ViewCommandPayload>(random);
  expectRoundTrips<EditInputPayload>(random);
  expectRoundTrips<EditCommandPayload>(random);
}

TEST(OutboundRecords, writesOptionalKeysOnlyWhenPresent) {
  struct Case {
    const char* name;
    kf::Json encoded;
    std::string json;
  };
  // An absent optional loses its key, but an empty list or string is still written, as with
  // "spans" in the set op. Scrolling to a line and to an offset share the kind "scrollTo" and
  // differ in whether "line" or "y" is there.
  const Case cases[] = {
      {.name = "clear op",
       .encoded = encodeRecord(CodeBlockDecorationOp::clear("node-4")),
       .json = R"({"blockId":"node-4","kind":"clear"})"},
      {.name = "set op without highlighted text",
       .encoded = encodeRecord(CodeBlockDecorationOp::set("node-5", 2, 3, {})),
       .json = R"({"blockId":"node-5","fromLine":2,"kind":"set","spans":[],"toLine":3})"},
      {.name = "unmarked action line",
       .encoded = encodeRecord(ActionLineResolution{.lineNumber = 4}),
       .json = R"({"lineNumber":4,"state":"matched"})"},
      {.name = "scroll to a line",
       .encoded = encodeRecord(ViewCommandPayload::scrollToLine(12)),
       .json = R"({"kind":"scrollTo","line":12})"},
      {.name = "follow a scroll offset",
       .encoded = encodeRecord(ViewCommandPayload::scrollToY(80.5)),
       .json = R"({"kind":"scrollTo","y":80.5})"},
      {.name = "option without detail",
       .encoded =
           encodeRecord(AutocompleteOption{.label = u"Plan",
                                           .insertText = u"[[Plan]]",
                                           .kind = AutocompleteOption::Kind::fuzzyTargetOther,
                                           .score = 0.5}),
       .json = R"({"insertText":"[[Plan]]","kind":"fuzzyTargetOther","label":"Plan","score":0.5})"},
      {.name = "strings without destination",
       .encoded = encodeRecord(EditorStrings{}),
       .json = R"({"captureBarPlaceholder":"","editorAriaLabel":"","editorAriaRoleDescription":"",)"
               R"("syntaxHintDestination":"","syntaxHintLocation":"","syntaxHintReplacement":""})"},
      {.name = "chunk without misspellings",
       .encoded = encodeRecord(SpellingMarkOp{.fromLine = 129, .toLine = 256}),
       .json = R"({"fromLine":129,"spans":[],"toLine":256})"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(written(c.encoded), c.json);
  }
}

TEST(OutboundRecords, decodingRefusesIncompleteOrUnknownValues) {
  struct Case {
    const char* json;
    std::string failure;
  };
  // The description begins with the bare field name. Nothing is converted: "2" in quotes is no
  // number, and 1 is not true.
  const Case cases[] = {
      {.json = R"({"lineNumber":2,"state":"unknown"})",
       .failure = R"(state: invalid value "unknown")"},
      {.json = R"({"lineNumber":2})", .failure = "state: required field is missing"},
      {.json = R"({"lineNumber":"2","state":"matched"})",
       .failure = "lineNumber: expected a number, found a string"},
      {.json = R"({"lineNumber":2,"state":"matched","clauseAsPayload":1})",
       .failure = "clauseAsPayload: expected true or false, found 1"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.json);
    auto decoded = decodeRecord<ActionLineResolution>(*kf::parseJson(c.json));
    ASSERT_FALSE(decoded.has_value());
    EXPECT_EQ(decoded.error().describe(), c.failure);
  }
  // A null optional counts as absent and the unknown key x is skipped, so the record equals one
  // without clauseAsPayload.
  auto withNull = decodeRecord<ActionLineResolution>(
      *kf::parseJson(R"({"lineNumber":2,"state":"negated","clauseAsPayload":null,"x":1})"));
  ASSERT_TRUE(withNull.has_value());
  EXPECT_EQ(*withNull,
            (ActionLineResolution{.lineNumber = 2, .state = ActionLineResolution::State::negated}));
}

TEST(OutboundRecords, shortensLongCaptureDestinations) {
  const kf::Text forty(40, u'a');
  // The odd m in the middle shows where the cut falls: 20 h stay, m and one t go, and 19 t follow
  // the ellipsis, which makes 40 characters again.
  const kf::Text fortyOne = kf::Text(20, u'h') + u"m" + kf::Text(20, u't');
  // Characters are grapheme clusters: an accent or an emoji is never cut in half.
  const kf::Text accented = [] {
    kf::Text text;
    for (int i = 0; i < 41; ++i) text += u"e\u0301";
    return text;
  }();
  struct Case {
    const char* name;
    kf::Text title;
    kf::Text shortened;
  };
  // The accented case counts in UTF-16 units, two to a cluster: 40 units are the 20 leading
  // characters and 38 the 19 trailing ones. The tail can be taken from the front because the
  // clusters are all alike.
  const Case cases[] = {
      {.name = "forty", .title = forty, .shortened = forty},
      {.name = "forty-one",
       .title = fortyOne,
       .shortened = kf::Text(20, u'h') + u"…" + kf::Text(19, u't')},
      {.name = "accented",
       .title = accented,
       .shortened = accented.substr(0, 40) + u"…" + accented.substr(0, 38)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(shortenedCaptureTitle(c.title), c.shortened);
  }

  const EditorStrings named = captureBarStrings(kf::TextView(fortyOne));
  // Refers to the forty-one case by its place, so that entry must stay second in the table.
  EXPECT_EQ(named.captureBarDestinationTitle, cases[1].shortened);
  // The ellipsis at the end belongs to the placeholder; the one from shortening sits inside the
  // title.
  EXPECT_EQ(named.captureBarPlaceholder, u"Capture to " + cases[1].shortened + u"…");
  EXPECT_EQ(named.editorAriaLabel, EditorStrings::defaults().editorAriaLabel);
  // No title and an empty one both count as no destination, so the result is the plain defaults.
  for (std::optional<kf::TextView> none :
       {std::optional<kf::TextView>(), std::optional<kf::TextView>(u"")}) {
    EXPECT_EQ(captureBarStrings(none), EditorStrings::defaults());
  }
  EXPECT_EQ(EditorStrings::defaults().captureBarPlaceholder, u"Type or drop to capture…");
}

TEST(OutboundRecords, namesCodeTokenClasses) {
  // The underscore becomes a hyphen behind the prefix, while a name without one only gains the
  // prefix.
  EXPECT_EQ(codeTokenClass("built_in"), "kw-code-built-in");
  EXPECT_EQ(codeTokenClass("keyword"), "kw-code-keyword");
}

}  // namespace
}  // namespace kestrow::editor
