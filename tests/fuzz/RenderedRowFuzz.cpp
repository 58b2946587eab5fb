// Note text through the rendered row build. The first bytes choose the style flags and up to
// four inline spans (kind and a source range that may overlap, nest or run past the text); the
// rest is the text, read as UTF-8 or, when the flag asks, as raw UTF-16 units (lone surrogates).
// Invariants: a line with only literal text builds the same string as the whole-row fast path;
// every span of a built row lies inside its text and every attachment covers one U+FFFC; the
// rich-content tests and the math number display never fail on any text or value.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "app/rendered/rows/MathNumberDisplay.h"
#include "app/rendered/rows/RichContentPredicate.h"
#include "app/rendered/rows/RichTextRow.h"
#include "app/sync/RenderCache.h"
#include "app/themes/SystemColors.h"
#include "app/themes/Theme.h"
#include "platform/base/Number.h"
#include "platform/base/TimeZone.h"
#include "tests/app/rendered/rows/RowTestDoubles.h"
#include "tests/core/formatting/FakeFontCatalog.h"

namespace {

using namespace kestrow;
using formatting::InlineSegment;

void check(bool condition) {
  if (!condition) std::abort();
}

// Takes bytes off the front of the input. Once none are left, byte() gives 0 and moves nothing, so
// a short input still makes every choice: an empty one means no flags, no spans and an empty text.
// After the choices, data and size describe the unread bytes, which become the text.
struct Reader {
  const uint8_t* data;
  size_t size;
  uint8_t byte() {
    if (size == 0) return 0;
    --size;
    return *data++;
  }
};

// The remainder picks the segment: 0 a missing note link, 1 a resolved one with a fragment, 2
// metadata, 3 to 5 an embed. The range is passed on unclamped, because the row build itself has to
// cope with one that leaves the text.
InlineSegment spanOf(uint8_t kind, kf::Range range) {
  switch (kind % 6) {
    case 0:
      return {formatting::NoteLinkSpan{.target = u"N",
                                       .resolution = {formatting::NoteLinkResolution::Missing{}},
                                       .sourceRange = range}};
    case 1:
      return {formatting::NoteLinkSpan{
          .target = u"N",
          .fragment = u"h",
          .resolution = {formatting::NoteLinkResolution::Resolved{u"d/N.md"}},
          .sourceRange = range}};
    case 2:
      return {formatting::InlineMetadataSpan{.pairs = {{u"k", u"v"}, {u"status", u"done"}},
                                             .sourceRange = range}};
    default: {
      static constexpr formatting::InlineEmbedType types[] = {formatting::InlineEmbedType::code,
                                                              formatting::InlineEmbedType::media,
                                                              formatting::InlineEmbedType::timer};
      // Remainders 3, 4 and 5 give code, media and timer. Bit 0x40 varies the hint separately:
      // kind 3 is a code embed without one, kind 69 a code embed with one.
      formatting::InlineEmbedSpan embed{.type = types[kind % 3], .sourceRange = range};
      embed.content.rawText = kind % 2 == 0 ? u"5m" : u"a/b.png";
      if (kind & 0x40) embed.languageHint = u"repeat2";
      return {embed};
    }
  }
}

void checkRow(const rendered::RowText& row) {
  for (const rendered::RowSpan& span : row.spans) {
    // This comes before the attachment test because it also makes the index used there valid.
    check(span.range.location >= 0 && span.range.length > 0 && span.range.end() <= row.length());
    if (std::holds_alternative<rendered::RowSpan::AttachmentAt>(span.value)) {
      check(span.range.length == 1 &&
            row.text()[static_cast<size_t>(span.range.location)] == rendered::attachmentCharacter);
    }
  }
}

}  // namespace

// Each span takes three bytes after the flags and the count: 00 01 00 02 03 followed by "hello" is
// one missing note link over "llo". The same inputs are built twice, first without segments and
// then with them.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Reader reader{data, size};
  const uint8_t flags = reader.byte();
  const uint8_t spanCount = reader.byte() % 5;
  std::vector<std::pair<uint8_t, kf::Range>> spans;
  for (uint8_t index = 0; index < spanCount; ++index) {
    const uint8_t kind = reader.byte();
    // Location and length each stay below 64, so a range ends at 126 at most: near enough to hit
    // short texts, far enough to overrun them. A length of 0 is possible too.
    const int64_t location = reader.byte() % 64;
    const int64_t length = reader.byte() % 64;
    spans.emplace_back(kind, kf::Range{location, length});
  }
  kf::Text text;
  if (flags & 0x80) {
    // The low byte comes first: 41 00 gives U+0041. An odd last byte is dropped, and writing the
    // bound as index + 1 avoids the wrap that size - 1 would have on an empty rest.
    for (size_t index = 0; index + 1 < reader.size; index += 2) {
      text.push_back(static_cast<char16_t>(reader.data[index] | reader.data[index + 1] << 8));
    }
  } else {
    const std::string_view bytes(reinterpret_cast<const char*>(reader.data), reader.size);
    // Lone surrogates have no valid UTF-8 form, so only the raw branch above can produce them.
    if (!kf::isValidUtf8(bytes)) return 0;
    text = kf::toUtf16(bytes);
  }

  // These live for the whole process, so whatever the cache holds carries over from one input to
  // the next.
  static sync::RenderCache cache;
  static const formatting::FakeFontCatalog fonts{{{"Serif", false, false}}};
  static const rendered::test::FakeTextMeasurer measurer;
  static const rendered::test::FakeMediaPort media;
  static themes::SystemColors colors;
  // The UTC calendar and constant formatters, with the fixed timerNow below, keep the machine's
  // clock, zone and locale out of the result, so a failing input can be replayed.
  const rendered::RowBuildServices services{
      .renderCache = cache,
      .fonts = fonts,
      .measurer = measurer,
      .media = media,
      .clock = {.calendar = kf::Calendar::gregorian(kf::TimeZone::utc()),
                .formatters = {.dateOnly = [](kf::Date) { return kf::Text(u"D"); },
                               .timeOfDay = [](kf::Date) { return kf::Text(u"T"); },
                               .dateAndTime = [](kf::Date) { return kf::Text(u"DT"); }}},
      .systemColors = &colors};
  // The lower seven flag bits are spent here, as 0x80 has already chosen the encoding: 0x41 means
  // the Serif family with the fallback theme.
  rendered::RowBuildInputs inputs{.text = text,
                                  .fontFamily = flags & 0x01 ? "Serif" : "",
                                  .fontSize = 13,
                                  .isItalic = (flags & 0x02) != 0,
                                  .isStrikethrough = (flags & 0x04) != 0,
                                  .inlineFormattingDisabled = (flags & 0x08) != 0,
                                  .smartTypography = (flags & 0x10) != 0,
                                  .isCompactMediaPreview = (flags & 0x20) != 0,
                                  .timerNow = kf::Date{.secondsSinceReference = 1e6},
                                  .timerVaultPath = "n.md",
                                  .theme = (flags & 0x40) ? &themes::Theme::fallback() : nullptr};

  // This comparison has to come before the segments are added, since it is made for a row of
  // literal text alone.
  const rendered::RowBuildResult plain =
      rendered::RichTextRow::makeAttributedString(inputs, services);
  const rendered::PlainRowString fast = rendered::RichTextRow::wholeRowFastPath(inputs, services);
  check(plain.string == fast.rowText());
  checkRow(plain.string);

  for (const auto& [kind, range] : spans) inputs.segments.push_back(spanOf(kind, range));
  checkRow(rendered::RichTextRow::makeAttributedString(inputs, services).string);

  (void)rendered::containsLink(text);
  (void)rendered::containsHexColor(text);
  // The last eight bytes of the input double as the number, so NaN and infinities occur as well. A
  // shorter input leaves 0.
  double value = 0;
  if (size >= sizeof value) std::memcpy(&value, data + size - sizeof value, sizeof value);
  const kf::Text shown = rendered::formatMathNumber(value, {});
  // Values strictly between 0 and 1 are not compared. NaN is, because both of its comparisons are
  // false. Commas are removed first, so a shown 1,234.5 is compared as 1234.5.
  if (!(value > 0 && value < 1)) {
    kf::Text withoutGrouping;
    for (char16_t unit : shown) {
      if (unit != u',') withoutGrouping.push_back(unit);
    }
    check(withoutGrouping == kf::toUtf16(kf::formatMathNumber(value, 6)));
  }
  return 0;
}
