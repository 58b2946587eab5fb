/*
 * Gives table tests a world in which sizes follow from simple arithmetic and pictures arrive only
 * when a test sends them. The measurer replaces real fonts, the loader stores thumbnail requests
 * instead of serving them, and the world joins both with private settings and fixed date texts. A
 * test builds its table from the world and passes the world's services to the code under test.
 * Both results point back into the world, so it has to outlive them.
 */
#pragma once

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <functional>
#include <initializer_list>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <unistd.h>

#include "app/rendered/rows/TextMeasurer.h"
#include "app/rendered/settings/LocaleSettings.h"
#include "app/rendered/settings/RenderSettings.h"
#include "app/rendered/tables/TableBlockRepresentable.h"
#include "app/rendered/tables/TableCellDisplayText.h"
#include "app/rendered/tables/TableCellMediaThumbnails.h"
#include "app/sync/RenderCache.h"
#include "app/themes/SystemColors.h"
#include "platform/base/Calendar.h"
#include "platform/base/Defaults.h"
#include "platform/base/TimeZone.h"
#include "tests/app/rendered/blocks/BlockTestItems.h"
#include "tests/app/rendered/rows/RowTestDoubles.h"
#include "tests/core/formatting/FakeFontCatalog.h"

namespace kestrow::rendered::tables::cellfixtures {

// Lines of a fixed height L, every character half the font size wide, capitals 12 high. A text
// wraps greedily by width alone; a picture box makes its line as tall as the box.
class FixedLineMeasurer final : public TextMeasurer {
 public:
  double lineHeight = 17;
  double capHeight = 12;

  [[nodiscard]] FontMetrics metrics(const formatting::Font&) const override {
    // Ascent and descent add up to the line height: 13.6 + 3.4 = 17 with the values above.
    return {.ascent = lineHeight * 0.8,
            .descent = lineHeight * 0.2,
            .capHeight = capHeight,
            .lineHeight = lineHeight};
  }
  [[nodiscard]] double width(kf::TextView text, const formatting::Font& font) const override {
    return static_cast<double>(text.size()) * font.size * 0.5;
  }
  // Divides the widest line by the width and rounds up: 250 points of text in a width of 100 make
  // 3 lines, or 51 points. Word boundaries play no part. The result is never below one line, even
  // for an empty text.
  [[nodiscard]] double height(const RowText& text, double width, bool singleLine) const override {
    double tallest = 0;
    for (const auto& [range, at] : text.spansOf<RowSpan::AttachmentAt>()) {
      // Attachments of other kinds are passed over and do not raise the line.
      if (const auto* box = std::get_if<TableCellMediaAttachment>(&at.attachment)) {
        tallest = std::max(tallest, box->fixedBounds.height);
      }
    }
    const double wide = widestLineWidth(text);
    // The width test comes before the division, so a zero or negative width gives one line and not
    // an infinite number.
    const double lines = singleLine || width <= 0 ? 1 : std::max(1.0, std::ceil(wide / width));
    // The picture competes with the whole text block and is not added to it: an 80-point box
    // beside 51 points of text gives 80.
    return std::max(lines * lineHeight, tallest);
  }
};

// Keeps every thumbnail request; the test answers them.
struct RecordingLoader {
  struct Request {
    std::string path;
    bool isVideo = false;
    int maxPixelSize = 0;
    std::function<void(TableCellMediaThumbnailStore::Picture)> reply;
  };
  // Shared and not held by value, because the loader is handed out as a function. The requests it
  // records must show up here however often that function is copied or moved.
  std::shared_ptr<std::vector<Request>> requests = std::make_shared<std::vector<Request>>();

  [[nodiscard]] TableCellMediaThumbnailStore::Loader loader() const {
    // Captures the shared list and not `this`, so the function remains valid even after the
    // recorder is gone.
    return [requests = requests](const std::string& path, bool isVideo, int maxPixelSize,
                                 const media::MediaFileIdentity&,
                                 std::function<void(TableCellMediaThumbnailStore::Picture)> reply) {
      // The reply is stored without being called, so a picture stays pending until a test calls
      // it. The file identity is not recorded.
      requests->push_back({path, isVideo, maxPixelSize, std::move(reply)});
    };
  }
};

// A table host over a private store, with the fixed-line measurer and fake media, and the
// services the cell builds read.
struct TableCellWorld {
  // The process id keeps test processes that run at the same time out of each other's folders.
  std::filesystem::path folder =
      std::filesystem::temp_directory_path() / ("kestrow-tablecells-" + std::to_string(::getpid()));
  // Members are initialised in the order of their declaration. The folder must come before the
  // store, and the store before the two settings objects built on it.
  kf::Defaults store{"test", folder};
  RenderSettings settings{store};
  LocaleSettings locale{store, [] { return std::string("en_US"); }};
  formatting::FakeFontCatalog fonts;
  FixedLineMeasurer measurer;
  rendered::test::FakeMediaPort media;
  sync::RenderCache renderCache;
  themes::SystemColors colors;
  RecordingLoader loads;
  // Takes its loader from `loads`, which therefore has to be declared above it.
  TableCellMediaThumbnailStore thumbnails{loads.loader()};
  // Empty unless a test assigns it, and it must be assigned before services() is called to be
  // passed on.
  std::function<std::optional<media::PictureSize>(const media::MediaFileIdentity&)> dimensions;

  ~TableCellWorld() { std::filesystem::remove_all(folder); }

  // The date formatters return fixed letters and the calendar is in UTC, so cell widths depend
  // neither on the machine's locale nor on its time zone.
  [[nodiscard]] TableCellTextServices services() {
    return {
        .rows = {.renderCache = renderCache,
                 .fonts = fonts,
                 .measurer = measurer,
                 .media = media,
                 .clock = {.calendar = kf::Calendar::gregorian(kf::TimeZone::utc()),
                           .formatters = {.dateOnly = [](kf::Date) { return kf::Text(u"D"); },
                                          .timeOfDay = [](kf::Date) { return kf::Text(u"T"); },
                                          .dateAndTime = [](kf::Date) { return kf::Text(u"DT"); }}},
                 .systemColors = &colors},
        .media = {.measurer = measurer, .store = thumbnails, .dimensions = dimensions}};
  }

  // The header line on line `firstLine`, then one data line per entry on the lines after it.
  [[nodiscard]] TableBlockRepresentable table(std::vector<kf::Text> columns,
                                              std::initializer_list<const char16_t*> rows,
                                              int64_t firstLine = 4) {
    TableBlockRepresentable made;
    kf::Text header;
    // Writes the titles in the same form as a data line, for example "Name | Notes".
    for (const kf::Text& column : columns) header += (header.empty() ? u"" : u" | ") + column;
    int64_t line = firstLine;
    made.nodes.push_back(
        rendered::test::makeItem(markup::ItemType::table, header, 0, std::nullopt, line++));
    for (const char16_t* row : rows) {
      made.nodes.push_back(
          rendered::test::makeItem(markup::ItemType::table, row, 0, std::nullopt, line++));
    }
    // Moved only now, because the loop above still had to read the titles.
    made.columns = std::move(columns);
    made.environment.settings = &settings;
    made.environment.localeSettings = &locale;
    made.environment.defaults = &store;
    made.environment.systemColors = &colors;
    made.environment.fonts = &fonts;
    made.environment.measurer = &measurer;
    return made;
  }
};

}  // namespace kestrow::rendered::tables::cellfixtures
