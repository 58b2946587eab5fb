#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <sigc++/connection.h>
#include <sigc++/signal.h>

#include "app/editor/NoteSessionState.h"
#include "app/rendered/rows/Pasteboard.h"
#include "app/rendered/rows/RichTextRow.h"
#include "app/rendered/rows/RowFind.h"
#include "app/rendered/rows/RowServices.h"
#include "app/rendered/rows/RowString.h"
#include "core/formatting/InlineSegment.h"
#include "core/markup/FindDirective.h"
#include "core/markup/FindDirectiveList.h"
#include "core/markup/ItemType.h"
#include "platform/base/Clock.h"

namespace kestrow::rendered {

// The values of one rendered line.
struct RowItemValues {
  kf::Text text;  // with its inline markers
  std::vector<formatting::InlineSegment> segments;
  std::optional<kf::Rgba> foregroundColor;  // absent: the theme's text colour
  std::optional<double> fontWeight;         // absent: regular
  bool isItalic = false;
  bool isStrikethrough = false;
  std::optional<double> fontSizeOverride;  // absent: the rendered font size
  std::optional<markup::ItemType> itemType;
  int64_t itemLineNumber = 0;
  std::optional<kf::Text> itemSectionHeading;
  std::optional<kf::Text> itemBlockName;
  bool operator==(const RowItemValues&) const = default;
};

// What the pane around a row decides: drawn theme colours, render settings and the note shown.
struct RowEnvironment {
  kf::Rgba renderedText;
  kf::Rgba linkColor;
  kf::Rgba secondary;  // unresolved links
  kf::Rgba mathError;
  kf::Rgba copyFlash;
  kf::Rgba findHighlight;
  kf::Rgba findReplacement;
  // Metadata chips are drawn only with a theme; borrowed.
  const themes::Theme* theme = nullptr;
  std::string fontFamily;  // empty: the system font
  double fontSize = 15;
  bool inlineFormattingDisabled = false;
  bool smartTypography = true;
  bool allowRemoteMedia = true;
  formatting::TypographyLocale typographyLocale;
  std::string copyFormatRaw;
  std::string imageCopyFormatRaw;
  std::optional<std::filesystem::path> vaultURL;
  // Folders besides the vault whose files a click may open.
  std::vector<std::filesystem::path> mediaFolders;
  double mediaMaxHeight = 0;
  // One line, media as symbol and label, no live timers.
  bool isCompactMediaPreview = false;
  std::optional<std::string> currentNoteVaultPath;
  markup::FindDirectiveList findDirectives;
  bool operator==(const RowEnvironment&) const = default;
};

// Everything a live row calls. The tick clock, media cache and session state are optional: a
// row without them shows timers at the clock's time, no stored pictures, and starts no timer.
struct RowLiveServices {
  RowBuildServices build;
  TimerTickClock* tick = nullptr;
  InlineMediaPictures* mediaCache = nullptr;
  std::shared_ptr<editor::NoteSessionState> session;
  const kf::Clock* clock = &kf::systemClock();
};

// One rendered line: its shared string, the text shown after the find pass, the fade decision,
// and the timers it starts. Rows with equal inputs share one `RowString`; the string is built
// again only when the inputs change, the tick moves (rows holding inline timers only) or the
// media cache loaded a picture. Main thread.
class RichTextRowModel {
 public:
  explicit RichTextRowModel(RowLiveServices services);
  RichTextRowModel(const RichTextRowModel&) = delete;
  RichTextRowModel& operator=(const RichTextRowModel&) = delete;
  ~RichTextRowModel();

  // Shows the row for these values. Equal values cost two comparisons and copy nothing.
  void update(const RowItemValues& item, const RowEnvironment& environment);

  [[nodiscard]] const std::shared_ptr<const RowString>& string() const { return string_; }
  // The string as shown: find highlights and replacements applied.
  [[nodiscard]] const RowText& shownText() const { return shown_; }
  // Counts the changes of the shown text: equal counts, equal text.
  [[nodiscard]] int64_t shownVersion() const { return shownVersion_; }
  [[nodiscard]] const RowItemValues& item() const { return item_; }
  [[nodiscard]] const RowEnvironment& environment() const { return environment_; }
  [[nodiscard]] bool singleLine() const { return environment_.isCompactMediaPreview; }
  [[nodiscard]] CopyFormat mediaCopyFormat() const;
  [[nodiscard]] ImageCopyFormat mediaImageCopyFormat() const;
  [[nodiscard]] LocalOpeningScope openingScope() const;
  // The hover caption's font size: 0.6 × the base font's.
  [[nodiscard]] double mediaCaptionFontSize() const;

  // The row's height at `width` (of the string as built, before the find pass).
  [[nodiscard]] std::optional<double> height(std::optional<double> width) const;

  // True once after an update whose directive change cross-fades the row.
  [[nodiscard]] bool takeFadeRequest();

  // Where the row's item is now (none: where the values last put it). A line added or taken
  // away above the item moves it without new values; the row reads its line again at each tick
  // and change of the session's timers, and its inline timers, whose keys hold the line, are
  // then new timers that start from the beginning.
  void setLineSource(std::function<std::optional<int64_t>()> source);

  // Restarts an inline timer: its start is now, and the row shows it at once.
  void resetTimer(const editor::NoteSessionState::TimerKey& key);

  // Emitted after the string was built again without an update (tick, media load).
  [[nodiscard]] sigc::signal<void()>& changed() { return changed_; }
  // How many times the string was built (shared strings found count too).
  [[nodiscard]] int64_t buildCount() const { return buildCount_; }

 private:
  void rebuild();
  void applyFind();
  void startTimers();
  void follow();
  // Takes the line the source gives when it differs from the values'; true when it did.
  bool takeMovedLine();
  void rebuildForTimers();

  RowLiveServices services_;
  RowItemValues item_;
  RowEnvironment environment_;
  bool hasValues_ = false;
  std::vector<kf::Text> timerContents_;
  std::function<std::optional<int64_t>()> lineSource_;
  // The keys the inline timers were last started under.
  std::vector<editor::NoteSessionState::TimerKey> startedKeys_;
  std::shared_ptr<const RowString> string_;
  RowText shown_;
  bool fadeRequested_ = false;
  int64_t buildCount_ = 0;
  int64_t shownVersion_ = 0;
  sigc::connection tickConnection_;
  sigc::connection mediaConnection_;
  sigc::connection sessionConnection_;
  sigc::signal<void()> changed_;
};

}  // namespace kestrow::rendered
