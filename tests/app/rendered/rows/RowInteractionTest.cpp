/*
 * Follows a click on a row from lookup to effect: rowHitAt finds the live element at a glyph,
 * rowClickAction turns the hit, the modifier and the copy formats into an action, and
 * performRowAction carries it out. Effects leave through a global pasteboard, URL opener and
 * navigation handler, which the fixture replaces with recorders, and through the context given to
 * performRowAction. Further tests cover captions, tooltips and the stored names of copy formats.
 */
#include <algorithm>
#include <filesystem>
#include <fstream>

#include <gtest/gtest.h>

#include "app/rendered/rows/RowInteraction.h"
#include "app/rendered/settings/ExternalURL.h"
#include "platform/base/Log.h"
#include "platform/base/MainLoop.h"

namespace kestrow::rendered {
namespace {

using Key = editor::NoteSessionState::TimerKey;

// Keeps the writes in order, so a test can compare the latest one or show that a click copied
// nothing.
class RecordingPasteboard final : public Pasteboard {
 public:
  std::vector<std::string> writes;
  void writePlainText(std::string text) override { writes.push_back(std::move(text)); }
};

// Keeps opened and revealed addresses apart, because for a file the outcome under test is which of
// the two happens.
class RecordingOpener final : public ExternalURLOpener {
 public:
  std::vector<std::string> opened;
  std::vector<std::string> revealed;
  void openURI(const std::string& uri) override { opened.push_back(uri); }
  void revealFile(const std::string& fileURI) override { revealed.push_back(fileURI); }
};

// Installs the fakes for one test and removes them after it.
class RowInteraction : public ::testing::Test {
 protected:
  RecordingPasteboard pasteboard;
  RecordingOpener opener;
  std::vector<InAppLinkAction> requests;
  // Flashes expire by this clock, so a test moves time with advance() instead of waiting.
  kf::FakeMainLoopClock loopClock;

  // The hooks are global, and they hold pointers into this fixture, as the handler does through
  // its captured this. TearDown must clear all three, or they would dangle once the fixture is
  // destroyed.
  void SetUp() override {
    setGeneralPasteboard(&pasteboard);
    setExternalURLOpener(&opener);
    setInAppNavigationHandler(
        [this](const InAppLinkAction& request) { requests.push_back(request); });
  }
  void TearDown() override {
    setGeneralPasteboard(nullptr);
    setExternalURLOpener(nullptr);
    setInAppNavigationHandler({});
  }
};

const formatting::TextAttributes plain{};

// "see link then [timer] and [media] or New" with a link over "link", a timer span, a media span
// and a create-link span.
RowText liveRow() {
  // The text is 31 characters long, and the numbers at the line ends are half-open ranges. " then
  // " takes 8..14, which puts "5:00" at 14..18. The tests below use these positions directly, so
  // rewording the row means changing their indices as well.
  RowText row;
  row.append(u"see ", plain);                                             // 0..4
  row.append(u"link", {.link = kf::Text(u"https://example.com/a?b=1")});  // 4..8
  row.append(u" then 5:00 and ", plain);                                  // 8..23
  row.append(u"\uFFFC or New", plain);                                    // 23..31
  row.addSpan({14, 4}, RowSpan::Timer{std::make_shared<const InlineTimerInfo>(
                           InlineTimerInfo{Key{"n.md", 3, "5m"}, "{@ 5m}"})});
  row.addSpan({23, 1}, RowSpan::Media{std::make_shared<const InlineMediaInfo>(
                           InlineMediaInfo{.content = "trip/photo.png",
                                           .resolvedURL = "file:///vault/trip/photo.png",
                                           .kind = InlineMediaInfo::Kind::image})});
  row.addSpan({28, 3}, RowSpan::CreateLink{u"New"});
  return row;
}

TEST_F(RowInteraction, findsTheLiveElementUnderThePointerOrNothing) {
  const RowText row = liveRow();
  // The kind numbers depend on the order of the alternatives in RowHit: media 0, link 1, create
  // link 2, timer 3. Reordering that variant breaks this table. Where no element is hit, there
  // must be no pointing hand either.
  struct Case {
    const char* name;
    RowPointer pointer;
    bool isBlock = false;
    int kind = -1;  // index of the RowHit alternative; -1 for none
    kf::Range range{};
  };
  const Case cases[] = {
      {.name = "plain text", .pointer = {.glyphIndex = 1, .nearestIndex = 1}},
      {.name = "link", .pointer = {.glyphIndex = 5}, .kind = 1, .range = {4, 4}},
      {.name = "timer", .pointer = {.glyphIndex = 16}, .kind = 3, .range = {14, 4}},
      {.name = "media", .pointer = {.glyphIndex = 23}, .kind = 0, .range = {23, 1}},
      {.name = "create link", .pointer = {.glyphIndex = 29}, .kind = 2, .range = {28, 3}},
      // Right of the line's last glyph: the nearest character is the last one, but no glyph box
      // holds the point.
      {.name = "past the line's end", .pointer = {.nearestIndex = 30}},
      {.name = "out of the text", .pointer = {.glyphIndex = 99, .nearestIndex = 99}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::optional<RowHit> hit = rowHitAt(row, c.pointer, c.isBlock);
    if (c.kind < 0) {
      EXPECT_FALSE(hit);
      EXPECT_FALSE(showsPointingHand(hit));
      continue;
    }
    ASSERT_TRUE(hit);
    EXPECT_EQ(static_cast<int>(hit->value.index()), c.kind);
    EXPECT_EQ(hit->range, c.range);
    EXPECT_TRUE(showsPointingHand(hit));
  }
}

TEST_F(RowInteraction, aBlockRowIsFoundWithoutTheGlyphTestAndCopiedWithoutItsLineFeed) {
  RowText block;
  // "first row" takes 0..9 and its line feed is at 9, so "second" is 10..16. Index 16, used below,
  // is the line feed after it, which the hit's range leaves out.
  block.append(u"first row\nsecond\nthird", plain);
  // Past the end of "second": no glyph there, but the row is still hit.
  const std::optional<RowHit> hit = rowHitAt(block, {.nearestIndex = 16}, true);
  ASSERT_TRUE(hit);
  EXPECT_EQ(hit->range, (kf::Range{10, 6}));
  // A block row can be clicked to copy, but it doesn't show the hand as links do.
  EXPECT_FALSE(showsPointingHand(hit));
  EXPECT_FALSE(rowHitAt(block, {.nearestIndex = 16}, false));

  RowFlashes flashes;
  // The modifier is false here: a plain click is enough to copy a block row.
  performRowAction(
      rowClickAction(*hit, false, block, CopyFormat::markdown, ImageCopyFormat::matchDocument),
      {.flashes = &flashes});
  EXPECT_EQ(pasteboard.writes, std::vector<std::string>{"second"});
  EXPECT_EQ(flashes.active(), (std::vector<RowFlashes::Flash>{{{10, 6}, FlashShape::background}}));

  // The discs drawn after colour literals are not copied; a disc the note wrote is.
  RowText swatches;
  // "#f00" is a colour literal, so the disc after it is dropped. "#12345" has five digits and is
  // not one, so its disc counts as the note's own text, as does the last one, which follows a
  // blank.
  swatches.append(u"red #f00\u25CF and #12345\u25CF \u25CF", plain);
  const auto swatchHit = rowHitAt(swatches, {.nearestIndex = 0}, true);
  ASSERT_TRUE(swatchHit);
  performRowAction(rowClickAction(*swatchHit, false, swatches, CopyFormat::markdown,
                                  ImageCopyFormat::matchDocument),
                   {});
  EXPECT_EQ(pasteboard.writes.back(), "red #f00 and #12345\u25CF \u25CF");
}

TEST_F(RowInteraction, aCopyClickOnALinkCopiesItsAddressAndFlashesItsRunForFourTenths) {
  const RowText row = liveRow();
  RowFlashes flashes;
  int changes = 0;
  flashes.changed().connect([&] { ++changes; });
  const auto hit = rowHitAt(row, {.glyphIndex = 6}, false);
  ASSERT_TRUE(hit);
  // The true is the copy modifier. With it the address goes to the pasteboard and the opener stays
  // idle.
  performRowAction(
      rowClickAction(*hit, true, row, CopyFormat::markdown, ImageCopyFormat::matchDocument),
      {.flashes = &flashes});
  EXPECT_EQ(pasteboard.writes, std::vector<std::string>{"https://example.com/a?b=1"});
  EXPECT_TRUE(opener.opened.empty());
  EXPECT_EQ(flashes.active(), (std::vector<RowFlashes::Flash>{{{4, 4}, FlashShape::background}}));
  // The first step stops just short of 0.4 s and the second brings the total to 0.41 s. The two
  // changes counted are the start and the end of the flash.
  loopClock.advance(0.39);
  EXPECT_EQ(flashes.active().size(), 1U);
  loopClock.advance(0.02);
  EXPECT_TRUE(flashes.active().empty());
  EXPECT_EQ(changes, 2);
}

TEST_F(RowInteraction, plainClicksOnLinksOpenOnlyWhatMayLeaveTheApplication) {
  // Both files are written to disk inside the vault that the scope allows, so what sets them apart
  // is their type, not their place.
  const std::filesystem::path vault = std::filesystem::path(::testing::TempDir()) / "k-vault";
  std::filesystem::create_directories(vault / "media");
  std::ofstream(vault / "media" / "a.pdf") << "%PDF-1.4\n";
  std::ofstream(vault / "media" / "run.desktop") << "[Desktop Entry]\n";
  const std::string inside = "file://" + (vault / "media" / "a.pdf").string();
  const std::string launcher = "file://" + (vault / "media" / "run.desktop").string();
  // This path starts with the vault's own path, but ".." leads out of it; comparing prefixes alone
  // would take it for a file inside.
  const std::string escaping = "file://" + (vault / ".." / "elsewhere.pdf").string();
  const LocalOpeningScope scope{{vault}};

  struct Case {
    std::string url;
    std::vector<std::string> opened;
    std::vector<std::string> revealed;
    size_t requests = 0;
  };
  // Web, mail and telephone addresses open with their spelling untouched, and "MAILTO" shows that
  // the scheme's case doesn't matter. The ftp and javascript addresses do nothing. The PDF in the
  // vault opens, while the launcher and the files outside are just revealed. An in-app address
  // becomes a request if it names a note to open, and otherwise has no effect.
  const Case cases[] = {
      {.url = "https://example.com", .opened = {"https://example.com"}},
      {.url = "MAILTO:a@b.c", .opened = {"MAILTO:a@b.c"}},
      {.url = "tel:+1555", .opened = {"tel:+1555"}},
      {.url = "ftp://example.com/f"},
      {.url = "javascript:alert(1)"},
      {.url = inside, .opened = {inside}},
      {.url = launcher, .revealed = {launcher}},
      {.url = "file:///etc/hosts", .revealed = {"file:///etc/hosts"}},
      {.url = escaping, .revealed = {escaping}},
      {.url = "kestrow://open?name=Trip%20plan&heading=Day%201", .requests = 1},
      {.url = "KESTROW://search?q=x", .requests = 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.url);
    // The recorders last for the whole test, so they are emptied before each case. The pasteboard
    // is left alone because no case may write to it.
    opener.opened.clear();
    opener.revealed.clear();
    requests.clear();
    RowText row;
    row.append(u"x", {.link = kf::toUtf16(c.url)});
    const auto hit = rowHitAt(row, {.glyphIndex = 0}, false);
    ASSERT_TRUE(hit);
    performRowAction(
        rowClickAction(*hit, false, row, CopyFormat::markdown, ImageCopyFormat::matchDocument),
        {.openingScope = scope});
    EXPECT_EQ(opener.opened, c.opened);
    EXPECT_EQ(opener.revealed, c.revealed);
    EXPECT_EQ(requests.size(), c.requests);
    EXPECT_TRUE(pasteboard.writes.empty());
  }
  // With a handler installed the address is taken, and an absent heading arrives as nullopt. Once
  // the handler is removed, the same call returns false.
  EXPECT_TRUE(routeInAppKestrowURL("kestrow://open?name=A"));
  ASSERT_FALSE(requests.empty());
  EXPECT_EQ(requests.back(), (InAppLinkAction{InAppLinkAction::OpenNote{"A", std::nullopt}}));
  setInAppNavigationHandler({});
  EXPECT_FALSE(routeInAppKestrowURL("kestrow://open?name=A"));
}

TEST_F(RowInteraction, everyKestrowAddressStaysInsideAndTheUnknownOnesAreLogged) {
  struct Case {
    const char* url;
    bool routed;
    size_t requests;
    bool logged;
  };
  const Case cases[] = {
      {"KESTROW://OPEN?name=Plan", true, 1, false},
      {"kestrow://open?heading=Goals", true, 0, true},
      {"kestrow://search?q=x", true, 0, true},
      {"kestrow:not a url", true, 0, true},
      {"https://example.com", false, 0, false},
      {"mailto:a@b.c", false, 0, false},
      {"Plan", false, 0, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.url);
    requests.clear();
    // The capture has to exist before the address is routed, or the entry would be missed.
    const kf::LogCapture log;
    EXPECT_EQ(routeInAppKestrowURL(c.url), c.routed);
    EXPECT_EQ(requests.size(), c.requests);
    const std::vector<kf::LogEntry> entries = log.entries();
    const bool logged = std::ranges::any_of(entries, [&](const kf::LogEntry& entry) {
      return entry.category == "InAppLink" && entry.level == kf::LogLevel::info &&
             entry.message ==
                 std::string("Ignoring non-open kestrow:// URL clicked in-app: ") + c.url;
    });
    EXPECT_EQ(logged, c.logged);
  }
  EXPECT_TRUE(opener.opened.empty());
}

TEST_F(RowInteraction, timersMediaAndCreateLinksActOrCopyByTheModifier) {
  const RowText row = liveRow();
  RowFlashes flashes;
  std::vector<Key> resets;
  // The context refers to resets and flashes, so both are declared before it and outlive it.
  const RowActionContext context{.onResetTimer = [&](const Key& key) { resets.push_back(key); },
                                 .openingScope = {{"/vault"}},
                                 .flashes = &flashes};
  const auto click = [&](int64_t index, bool command, ImageCopyFormat imageFormat) {
    const auto hit = rowHitAt(row, {.glyphIndex = index}, false);
    // Inside a lambda ASSERT_TRUE leaves just the lambda, so after a missing hit the test records
    // a failure and carries on with the next check.
    ASSERT_TRUE(hit);
    performRowAction(rowClickAction(*hit, command, row, CopyFormat::markdown, imageFormat),
                     context);
  };

  // Index 15 is inside the timer's 14..18. A plain click resets it by its key; with the modifier
  // its source text is copied and the number of resets stays at 1.
  click(15, false, ImageCopyFormat::matchDocument);
  EXPECT_EQ(resets, (std::vector<Key>{{"n.md", 3, "5m"}}));
  EXPECT_TRUE(pasteboard.writes.empty());
  click(15, true, ImageCopyFormat::matchDocument);
  EXPECT_EQ(pasteboard.writes.back(), "{@ 5m}");
  EXPECT_EQ(resets.size(), 1U);
  // The clock doesn't move in this test, so earlier flashes are still active and the newest is
  // read with back(). Timers and media flash with an overlay, where links and block rows flash
  // their background.
  EXPECT_EQ(flashes.active().back(), (RowFlashes::Flash{{14, 4}, FlashShape::overlay}));

  click(23, true, ImageCopyFormat::matchDocument);
  // With matchDocument and a markdown document the picture is copied as image markdown, labelled
  // with its content and pointing at its resolved address. The url format gives the bare address.
  EXPECT_EQ(pasteboard.writes.back(), "![trip/photo.png](file:///vault/trip/photo.png)");
  EXPECT_EQ(flashes.active().back(), (RowFlashes::Flash{{23, 1}, FlashShape::overlay}));
  click(23, true, ImageCopyFormat::url);
  EXPECT_EQ(pasteboard.writes.back(), "file:///vault/trip/photo.png");
  EXPECT_TRUE(opener.opened.empty() && opener.revealed.empty());

  click(29, false, ImageCopyFormat::matchDocument);
  EXPECT_EQ(requests, (std::vector<InAppLinkAction>{{InAppLinkAction::CreateNote{"New"}}}));
  setInAppNavigationHandler({});
  click(29, false, ImageCopyFormat::matchDocument);  // dropped without a handler
  EXPECT_EQ(requests.size(), 1U);
}

TEST_F(RowInteraction, mediaWithoutAnAddressOpensNothing) {
  RowText row;
  row.append(u"\uFFFC", plain);
  row.addSpan({0, 1}, RowSpan::Media{std::make_shared<const InlineMediaInfo>(
                          InlineMediaInfo{.content = "gone.png"})});
  // The media is still found under the pointer; it is the action that comes out as Nothing, for
  // want of a resolved address.
  const auto hit = rowHitAt(row, {.glyphIndex = 0}, false);
  ASSERT_TRUE(hit);
  const RowAction action =
      rowClickAction(*hit, false, row, CopyFormat::markdown, ImageCopyFormat::matchDocument);
  EXPECT_TRUE(std::holds_alternative<RowAction::Nothing>(action.value));
}

TEST_F(RowInteraction, theCaptionNamesTheHoveredMediaByItsFileStem) {
  const RowText row = liveRow();
  // "trip/photo.png" loses its folder and its extension, leaving "photo". A link, or no glyph at
  // all, has no caption.
  EXPECT_EQ(mediaCaptionAt(row, 23), (MediaCaption{{23, 1}, "photo"}));
  EXPECT_FALSE(mediaCaptionAt(row, 5));
  EXPECT_FALSE(mediaCaptionAt(row, std::nullopt));
  RowText hidden;
  hidden.append(u"\uFFFC", plain);
  hidden.addSpan(
      {0, 1},
      RowSpan::Media{std::make_shared<const InlineMediaInfo>(InlineMediaInfo{.content = ".mp4"})});
  // Nothing stands before the extension in ".mp4", so there is no name to show.
  EXPECT_FALSE(mediaCaptionAt(hidden, 0));
}

TEST_F(RowInteraction, theToolTipIsTheSpansTextUnderTheGlyph) {
  RowText row = liveRow();
  row.addSpan({28, 3}, RowSpan::ToolTip{u"Create \"New\""});
  row.addSpan({0, 3}, RowSpan::ToolTip{u""});
  struct Case {
    const char* name;
    std::optional<int64_t> glyph;
    std::optional<RowToolTip> tip;
  };
  // The tip covers 28..31 with the end left out: 28 and 30 show it, while 27 and 31 do not. The
  // span with empty text over 0..3 counts as no tip at all.
  const Case cases[] = {
      {"the span's first glyph", 28, RowToolTip{{28, 3}, u"Create \"New\""}},
      {"its last glyph", 30, RowToolTip{{28, 3}, u"Create \"New\""}},
      {"just before it", 27, std::nullopt},
      {"a link without a tip", 5, std::nullopt},
      {"an empty tip shows none", 1, std::nullopt},
      {"off the glyphs", std::nullopt, std::nullopt},
      {"past the text", 31, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(rowToolTipAt(row, c.glyph), c.tip);
  }
}

TEST(CopyFormats, storedTextsNameFormatsExactly) {
  // Each format listed must survive the trip to its stored text and back, so that a saved setting
  // is read as the format it was saved from.
  for (const CopyFormat format :
       {CopyFormat::markdown, CopyFormat::plainText, CopyFormat::richText, CopyFormat::rtfd,
        CopyFormat::html, CopyFormat::appleNotes, CopyFormat::kestrow}) {
    EXPECT_EQ(copyFormatFromRaw(rawValue(format)), format);
  }
  for (const ImageCopyFormat format :
       {ImageCopyFormat::matchDocument, ImageCopyFormat::image, ImageCopyFormat::markdown,
        ImageCopyFormat::kestrow, ImageCopyFormat::url}) {
    EXPECT_EQ(imageCopyFormatFromRaw(rawValue(format)), format);
  }
  // The stored text is "plain", not the enumerator's name. Matching is exact, so "Markdown" with a
  // capital is refused, as is an empty text.
  EXPECT_EQ(rawValue(CopyFormat::plainText), "plain");
  EXPECT_FALSE(copyFormatFromRaw("Markdown"));
  EXPECT_FALSE(copyFormatFromRaw(""));
  // The OrFirst readers don't fail on an unknown text; they settle on markdown for documents and
  // matchDocument for images.
  EXPECT_EQ(copyFormatOrFirst("bogus"), CopyFormat::markdown);
  EXPECT_EQ(imageCopyFormatOrFirst("bogus"), ImageCopyFormat::matchDocument);
}

}  // namespace
}  // namespace kestrow::rendered
