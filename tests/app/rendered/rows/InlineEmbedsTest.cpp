/*
 * Checks how timers, media references and symbols inside a line of text become runs of rendered
 * text. The timer tests go from the projection, which turns content, mode, start and current time
 * into a countdown or an error, to the finished run with its symbol, fonts, colours and timer key.
 * The media tests fill a fake port with kinds and paths, build a run and read back its attachment
 * and media info. Time is passed in as a value and the calendar is fixed to UTC, so no result
 * depends on the machine's clock or zone.
 */
#include <gtest/gtest.h>

#include "app/rendered/rows/InlineEmbeds.h"
#include "platform/base/TimeZone.h"
#include "tests/app/rendered/rows/RowTestDoubles.h"

namespace kestrow::rendered {
namespace {

using markup::TimerMode;
using Countdown = TimerRenderProjection::Countdown;

const kf::Calendar& utc() {
  // Static, so the returned reference stays valid and all callers share one calendar.
  static const kf::Calendar calendar = kf::Calendar::gregorian(kf::TimeZone::utc());
  return calendar;
}

TimerClockContext fixedClock() {
  // The formatters ignore their date and return fixed words, so an expectation shows which one was
  // chosen, whatever the locale.
  return {.calendar = utc(),
          .formatters = {.dateOnly = [](kf::Date) { return kf::Text(u"DATE"); },
                         .timeOfDay = [](kf::Date) { return kf::Text(u"TIME"); },
                         .dateAndTime = [](kf::Date) { return kf::Text(u"DATETIME"); }}};
}

// The duration tests depend only on distances from this instant.
const kf::Date now = kf::Date{.secondsSinceReference = 800'000'000};

kf::Date minutesAgo(double minutes) { return now.addingSeconds(-minutes * 60); }

TEST(InlineTimers, durationTimersCountDownFromTheirStart) {
  struct Case {
    const char* name;
    const char16_t* content;
    TimerMode mode;
    // Empty means not started, which shows the full length in either mode.
    std::optional<kf::Date> start;
    TimerRenderProjection expected;
  };
  // 25m is 1500 seconds. A timer that runs once stops at both ends: 26 minutes gone shows 0:00,
  // and a start 90 seconds ahead shows 25:00. A repeating one shows what is left of its current
  // cycle: 1815 seconds into a 60 second cycle means 15 gone and 0:45 left, while exactly 60 gone
  // shows 1:00 and not 0:00. Phases are added up first, so 1m, 30s is a 90 second cycle, and 100
  // seconds in leaves 1:20.
  const Case cases[] = {
      {"not started", u"25m", TimerMode::once, {}, {Countdown{u"25:00"}}},
      {"run out", u"25m", TimerMode::once, minutesAgo(26), {Countdown{u"0:00"}}},
      {"halfway", u"25m", TimerMode::once, minutesAgo(12.5), {Countdown{u"12:30"}}},
      {"start ahead shows all",
       u"25m",
       TimerMode::once,
       now.addingSeconds(90),
       {Countdown{u"25:00"}}},
      // The second cycle began the moment the first ended.
      {"repeating", u"25m", TimerMode::repeating, minutesAgo(26), {Countdown{u"24:00"}}},
      {"repeating not started", u"25m", TimerMode::repeating, {}, {Countdown{u"25:00"}}},
      {"repeating at a cycle's end starts the next",
       u"1m",
       TimerMode::repeating,
       now.addingSeconds(-60),
       {Countdown{u"1:00"}}},
      {"repeating many cycles on",
       u"1m",
       TimerMode::repeating,
       now.addingSeconds(-(30 * 60 + 15)),
       {Countdown{u"0:45"}}},
      {"repeating start ahead shows all",
       u"1m",
       TimerMode::repeating,
       now.addingSeconds(90),
       {Countdown{u"1:00"}}},
      {"phases count together",
       u"1m, 30s",
       TimerMode::once,
       now.addingSeconds(-20),
       {Countdown{u"1:10"}}},
      {"repeating phases cycle together",
       u"1m, 30s",
       TimerMode::repeating,
       now.addingSeconds(-100),
       {Countdown{u"1:20"}}},
      {"not a duration",
       u"tea",
       TimerMode::once,
       {},
       {TimerRenderProjection::Invalid{u"tea", u"Invalid duration"}}},
      {"named minutes are an item's form",
       u"5 tea",
       TimerMode::once,
       {},
       {TimerRenderProjection::Invalid{u"5 tea", u"Invalid duration"}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(projectInlineTimer(c.content, now, c.start, c.mode, fixedClock()), c.expected);
  }
}

TEST(InlineTimers, alarmsAndSinceTimersShowTheLabelOfTheirInstant) {
  const kf::Date target = *utc().date(2026, 12, 25, 18, 0);
  // Seconds from the target to the current time, so a negative value asks before the alarm is due.
  const auto project = [&](const char16_t* content, TimerMode mode, double after) {
    return projectInlineTimer(content, target.addingSeconds(after), std::nullopt, mode,
                              fixedClock());
  };
  // Two minutes late, the label replaces the countdown and the flag is set; 30 seconds late, the
  // timer still stands at 0:00 with the flag clear.
  EXPECT_EQ(project(u"2026-12-25 18:00", TimerMode::alarm, 120),
            (TimerRenderProjection{Countdown{u"DATETIME", true}}));
  EXPECT_EQ(project(u"2026-12-25 18:00", TimerMode::alarm, 30),
            (TimerRenderProjection{Countdown{u"0:00", false}}));
  // The 125.2 seconds left are rounded up to 126, hence 2:06 and not 2:05.
  EXPECT_EQ(project(u"2026-12-25 18:00", TimerMode::alarm, -125.2),
            (TimerRenderProjection{Countdown{u"2:06 DATETIME", false}}));
  // The current time is 19:00 on the named day, and that day already counts as 1. The date in the
  // next check still lies ahead at 18:00 on the 25th, so it is refused.
  EXPECT_EQ(project(u"2026-12-25", TimerMode::since, 3600),
            (TimerRenderProjection{Countdown{u"Day 1"}}));
  EXPECT_EQ(project(u"2026-12-26", TimerMode::since, 0),
            (TimerRenderProjection{
                TimerRenderProjection::Invalid{u"2026-12-26", u"since needs a past instant"}}));
}

class InlineTimerRun : public ::testing::Test {
 protected:
  test::FakeTextMeasurer measurer;
  const formatting::Font font{.size = 10};
  // The two colours differ in their channel, so a part drawn in the wrong one fails the
  // comparison.
  const kf::Rgba ink{.blue = 1};
  const kf::Rgba error{.red = 1};

  // Gives a timer in a known note that has not started; tests change single fields of it before
  // building the run. The source text wraps the content, so 5m becomes {@ 5m}.
  InlineTimerRequest request(const char16_t* content, std::optional<kf::Text> hint = {}) const {
    return {.content = content,
            .sourceText = kf::Text(u"{@ ") + content + u"}",
            .languageHint = std::move(hint),
            .now = now,
            .baseFont = font,
            .color = ink,
            .errorColor = error,
            .timerVaultPath = "notes/a.md",
            .timerLineNumber = 4};
  }
};

TEST_F(InlineTimerRun, aCountdownFollowsItsSymbolAndCarriesTheTimerKey) {
  const RowText run = inlineTimerRun(request(u"5m"), fixedClock(), measurer);
  // U+FFFC holds the place of the symbol at index 0 and a space follows, so the digits begin at
  // index 2, where the font feature is checked below.
  EXPECT_EQ(run.text(), u"\uFFFC 5:00");
  const auto symbols = run.spansOf<RowSpan::AttachmentAt>();
  ASSERT_EQ(symbols.size(), 1U);
  EXPECT_EQ(std::get<SymbolAttachment>(symbols[0].second.attachment),
            (SymbolAttachment{.symbolName = "timer", .color = ink, .bounds = {0, -2, 10, 10}}));
  EXPECT_EQ(run.attributed.attributesAt(2).font->features, "tnum");
  const auto timers = run.spansOf<RowSpan::Timer>();
  ASSERT_EQ(timers.size(), 1U);
  // The span covers the symbol and the space as well as the digits.
  EXPECT_EQ(timers[0].first, (kf::Range{0, run.length()}));
  EXPECT_EQ(
      *timers[0].second.info,
      (InlineTimerInfo{.timerKey = {.vaultPath = "notes/a.md", .lineNumber = 4, .content = "5m"},
                       .sourceText = "{@ 5m}"}));
}

TEST_F(InlineTimerRun, onlyLiveDurationTimersOfAKnownNoteCarryTheirKey) {
  auto compact = request(u"5m");
  compact.isCompactMediaPreview = true;
  auto noNote = request(u"5m");
  noNote.timerVaultPath.reset();
  // The first two are duration timers that lose the key through the preview flag or the absent
  // note; the other two have a note but are no duration timers.
  for (const auto& r : {compact, noNote, request(u"18:00", u"alarm"), request(u"9:00", u"since")}) {
    EXPECT_TRUE(inlineTimerRun(r, fixedClock(), measurer).spansOf<RowSpan::Timer>().empty());
  }
  EXPECT_EQ(inlineTimerRun(request(u"5m", u"repeat"), fixedClock(), measurer)
                .spansOf<RowSpan::Timer>()
                .size(),
            1U);
}

TEST_F(InlineTimerRun, aRepeatingTimerRunsItsCyclesBackToBackWhateverItsCount) {
  struct Case {
    const char* name;
    const char16_t* hint;
    double minutesAgo;
    const char16_t* text;
  };
  // A 25-minute repeating timer; the count of "repeat2" is an item timer's and is not read here.
  const Case cases[] = {
      {"one minute into the second cycle", u"repeat", 26, u"\uFFFC 24:00"},
      {"ten cycles on", u"repeat", 250 + 5, u"\uFFFC 20:00"},
      {"past its count", u"repeat2", 60, u"\uFFFC 15:00"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto started = request(u"25m", kf::Text(c.hint));
    started.startDate = minutesAgo(c.minutesAgo);
    EXPECT_EQ(inlineTimerRun(started, fixedClock(), measurer).text(), c.text);
  }
}

TEST_F(InlineTimerRun, anInvalidTimerShowsItsTextAndTheMessageInTheErrorColour) {
  auto struck = request(u"soon");
  struck.isStrikethrough = true;
  const RowText run = inlineTimerRun(struck, fixedClock(), measurer);
  EXPECT_EQ(run.text(), u"\uFFFC soon (Invalid duration)");
  // Index 2 is the first letter of the typed text and index 7 the bracket that opens the message.
  // Whole attribute sets are compared: the typed text keeps the plain colour without a strike, and
  // the message carries both the error colour and the strike.
  EXPECT_EQ(run.attributed.attributesAt(2),
            (formatting::TextAttributes{.font = font, .foregroundColor = ink}));
  EXPECT_EQ(run.attributed.attributesAt(7),
            (formatting::TextAttributes{
                .font = font, .foregroundColor = error, .isStrikethrough = true}));
}

TEST_F(InlineTimerRun, anOverdueDatedAlarmIsStruckThroughWhole) {
  const kf::Date target = *utc().date(2026, 12, 25, 18, 0);
  auto late = request(u"2026-12-25 18:00", u"alarm");
  late.now = target.addingSeconds(120);
  auto flash = late;
  // Only 30 seconds late, the alarm still shows 0:00, and no part of it may be struck through.
  flash.now = target.addingSeconds(30);
  const RowText lateRun = inlineTimerRun(late, fixedClock(), measurer);
  for (const auto& run : lateRun.attributed.runs()) EXPECT_TRUE(run.attributes.isStrikethrough);
  const RowText flashRun = inlineTimerRun(flash, fixedClock(), measurer);
  EXPECT_EQ(flashRun.text(), u"\uFFFC 0:00");
  for (const auto& run : flashRun.attributed.runs()) EXPECT_FALSE(run.attributes.isStrikethrough);
}

TEST(InlineTimers, countdownFontsKeepTabularFiguresOnlyWhenTheyAreEqual) {
  test::FakeTextMeasurer measurer;
  const formatting::Font tabular{
      .kind = formatting::FontKind::named, .family = "Tabular", .size = 12};
  EXPECT_EQ(timerCountdownFont(tabular, measurer),
            (formatting::Font{.kind = formatting::FontKind::named,
                              .family = "Tabular",
                              .size = 12,
                              .features = "tnum"}));
  // The fallback gives up the named family but keeps the size. Weight 700 survives it, while 600
  // in the next check comes out as 400.
  const formatting::Font uneven{
      .kind = formatting::FontKind::named, .family = "Uneven", .size = 12, .weight = 700};
  EXPECT_EQ(timerCountdownFont(uneven, measurer),
            (formatting::Font{.size = 12, .weight = 700, .features = "tnum"}));
  EXPECT_EQ(timerCountdownFont(
                {.kind = formatting::FontKind::named, .family = "Uneven", .size = 9, .weight = 600},
                measurer)
                .weight,
            400);
}

TEST(InlineTimers, listsTheTimerEmbedsOfALine) {
  using formatting::InlineEmbedSpan;
  using formatting::InlineSegment;
  const auto timer = [](const char16_t* content, std::optional<kf::Text> hint) {
    InlineEmbedSpan span{.type = formatting::InlineEmbedType::timer, .languageHint = hint};
    span.content.rawText = content;
    return InlineSegment{span};
  };
  InlineEmbedSpan math{.type = formatting::InlineEmbedType::math};
  math.content.rawText = u"1+1";
  // Mixes text and a math embed between the timers: both lists must skip these and keep the order
  // of the line. The alarm and since timers appear only in the first list, while repeat3 counts as
  // a duration timer.
  const std::vector<InlineSegment> segments{
      timer(u"5m", std::nullopt), InlineSegment{InlineSegment::Literal{u" and "}},
      InlineSegment{math},        timer(u"18:00", u"alarm"),
      timer(u"9:00", u"since"),   timer(u"1m", u"repeat3"),
  };
  EXPECT_EQ(inlineTimerEmbedContents(segments),
            (std::vector<kf::Text>{u"5m", u"18:00", u"9:00", u"1m"}));
  EXPECT_EQ(inlineDurationTimerEmbedContents(segments), (std::vector<kf::Text>{u"5m", u"1m"}));
  EXPECT_TRUE(inlineTimerEmbedContents(std::nullopt).empty());
}

class InlineMedia : public ::testing::Test {
 protected:
  test::FakeTextMeasurer measurer;
  test::FakeMediaPort port;
  const formatting::Font font{.size = 10};
  const kf::Rgba ink{.green = 1};

  InlineMediaRequest request(std::string content,
                             std::shared_ptr<const MediaPicture> stored = nullptr) const {
    return {.mediaMaxHeight = 400,
            .content = std::move(content),
            .baseFont = font,
            .color = ink,
            .vault = std::filesystem::path("/vault"),
            .storedImage = std::move(stored)};
  }
  static const InlineMediaInfo& infoOf(const RowText& run) {
    const auto media = run.spansOf<RowSpan::Media>();
    // ASSERT_EQ cannot be used in a function that returns a value. EXPECT_EQ carries on after a
    // failure, so the at calls below stop an empty list by throwing.
    EXPECT_EQ(media.size(), 1U);
    EXPECT_EQ(media.at(0).first, (kf::Range{0, run.length()}));
    return *media.at(0).second.info;
  }
};

TEST_F(InlineMedia, aLocalImageBecomesAFittedAttachment) {
  const auto picture = std::make_shared<test::FakePicture>(Size{800, 600});
  port.kinds["trip/photo 1.png"] = {MediaKind::LocalImage{picture}};
  port.paths["trip/photo 1.png"] = "/vault/media/trip/photo 1.png";
  // The spaces and quotes around the reference are stripped before the port is asked, so its
  // tables are keyed by the bare path.
  const RowText run = makeInlineMediaAttachment(request(" 'trip/photo 1.png' "), port, measurer);
  EXPECT_EQ(run.text(), u"\uFFFC");
  const auto attachments = run.spansOf<RowSpan::AttachmentAt>();
  ASSERT_EQ(attachments.size(), 1U);
  EXPECT_EQ(std::get<ImageAttachment>(attachments[0].second.attachment),
            (ImageAttachment{.picture = picture,
                             .baseFont = font,
                             .mediaMaxHeight = 400,
                             .accessibilityDescription = "photo 1.png"}));
  const InlineMediaInfo& info = infoOf(run);
  EXPECT_EQ(info.content, "trip/photo 1.png");
  EXPECT_EQ(info.kind, InlineMediaInfo::Kind::image);
  // The space in the file name is escaped as %20 in the address, while the content above keeps it
  // as typed.
  EXPECT_EQ(info.resolvedURL, "file:///vault/media/trip/photo%201.png");
  // The request carried no stored picture; this one came from the kind the port reported.
  EXPECT_EQ(info.storedImage, picture);
  EXPECT_FALSE(info.imageProvider);
}

TEST_F(InlineMedia, anUnfetchedRemoteImageShowsThePlaceholder) {
  port.kinds["https://x.io/a.png"] = {MediaKind::RemoteImage{"https://x.io/a.png"}};
  const RowText run = makeInlineMediaAttachment(request("https://x.io/a.png"), port, measurer);
  // The visible label drops the extension, so a.png reads as a.
  EXPECT_EQ(run.text(), u"\uFFFC a");
  EXPECT_EQ(std::get<SymbolAttachment>(run.spansOf<RowSpan::AttachmentAt>().at(0).second.attachment)
                .symbolName,
            "photo");
  EXPECT_EQ(infoOf(run).kind, InlineMediaInfo::Kind::other);
  EXPECT_EQ(infoOf(run).resolvedURL, "https://x.io/a.png");
  // Once its picture is held it shows as an image.
  const auto picture = std::make_shared<test::FakePicture>(Size{10, 10});
  // The port's answer is unchanged; the stored picture alone turns the kind from other to image
  // and removes the label.
  const RowText held =
      makeInlineMediaAttachment(request("https://x.io/a.png", picture), port, measurer);
  EXPECT_EQ(infoOf(held).kind, InlineMediaInfo::Kind::image);
  EXPECT_EQ(held.text(), u"\uFFFC");
}

TEST_F(InlineMedia, videosAndMissingFilesKeepTheirKindAndLabel) {
  port.kinds["clip.mov"] = {MediaKind::LocalVideo{}};
  port.paths["clip.mov"] = "/vault/media/clip.mov";
  const RowText video = makeInlineMediaAttachment(request("clip.mov"), port, measurer);
  EXPECT_EQ(video.text(), u"\uFFFC clip");
  EXPECT_EQ(infoOf(video).kind, InlineMediaInfo::Kind::video);
  EXPECT_EQ(infoOf(video).resolvedURL, "file:///vault/media/clip.mov");
  // The info keeps the full file name, although the text shows it without its extension.
  EXPECT_EQ(infoOf(video).label, "clip.mov");

  // The port was told nothing about this name, so there is neither a media kind nor a path to
  // build an address from.
  const RowText missing = makeInlineMediaAttachment(request("gone.png"), port, measurer);
  EXPECT_EQ(infoOf(missing).kind, InlineMediaInfo::Kind::other);
  EXPECT_FALSE(infoOf(missing).resolvedURL);
  // The bracket in the host is never closed, so this is no valid address and none is reported.
  const RowText badAddress =
      makeInlineMediaAttachment(request("https://[bad/x.png"), port, measurer);
  EXPECT_FALSE(infoOf(badAddress).resolvedURL);

  // The compact form takes no port. It shows the file name with its extension but without its
  // folder, and carries no media info.
  const RowText compact = compactMediaRun("trip/clip.mov", font, ink, measurer);
  EXPECT_EQ(compact.text(), u"\uFFFC clip.mov");
  EXPECT_TRUE(compact.spansOf<RowSpan::Media>().empty());
}

}  // namespace
}  // namespace kestrow::rendered

namespace kestrow::rendered {
namespace {

TEST(InlineSymbols, aSymbolWithoutAPictureLeavesNothing) {
  const test::FakeTextMeasurer measurer;
  // Without a picture the trailing space goes too, so the whole run equals an empty one; with a
  // picture the symbol is followed by a space.
  EXPECT_EQ(tintedSymbolRun("sparkles", {}, {.size = 10}, measurer), RowText{});
  EXPECT_EQ(tintedSymbolRun("photo", {}, {.size = 10}, measurer).text(), u"\uFFFC ");
}

}  // namespace
}  // namespace kestrow::rendered
