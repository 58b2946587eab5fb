/*
 * Keeps a row's string, the version shown with find marks, and its timers in step with the values
 * given to update. When the string's inputs change, rebuild makes string_ and timerContents_,
 * follow connects to the ticks, session and media changes these call for, applyFind derives shown_
 * from string_, and startTimers records start dates in the session. Signal handlers repeat the
 * parts they need and then emit changed_. Rows without links, embeds or metadata share equal
 * strings through one table for the whole process, which has no lock of its own; update asserts
 * that it runs on the main thread.
 */
#include "app/rendered/rows/RichTextRowModel.h"

#include <functional>
#include <unordered_map>

#include "app/themes/Theme.h"
#include "platform/base/MainThread.h"

namespace kestrow::rendered {

namespace {

// What makes the string of a line without links, embeds or metadata: equal keys give equal
// strings, so such rows share one.
struct PlainRowKey {
  kf::Text text;
  std::string fontFamily;
  double fontSize = 0;
  std::optional<kf::Rgba> foregroundColor;
  std::optional<double> fontWeight;
  bool isItalic = false;
  bool isStrikethrough = false;
  kf::Rgba textColor;
  bool inlineFormattingDisabled = false;
  bool smartTypography = false;
  formatting::TypographyLocale typographyLocale;
  // Compares every field, so a new input that alters a plain row's string must become a field here
  // too, or rows that differ in it would share one string.
  bool operator==(const PlainRowKey&) const = default;
};

// Leaves out the two colours: rows that differ only in colour get the same hash, and equality
// tells them apart.
struct PlainRowKeyHash {
  size_t operator()(const PlainRowKey& key) const {
    size_t seed = std::hash<kf::Text>{}(key.text);
    const auto mix = [&seed](size_t value) {
      seed ^= value + 0x9e3779b97f4a7c15ULL + (seed << 6) + (seed >> 2);
    };
    mix(std::hash<std::string>{}(key.fontFamily));
    mix(std::hash<double>{}(key.fontSize));
    mix(std::hash<double>{}(key.fontWeight.value_or(-1)));
    // Gives each flag its own bit: italic with smart typography is 1 + 8 = 9.
    mix(static_cast<size_t>(key.isItalic) | static_cast<size_t>(key.isStrikethrough) << 1 |
        static_cast<size_t>(key.inlineFormattingDisabled) << 2 |
        static_cast<size_t>(key.smartTypography) << 3);
    mix(std::hash<formatting::TypographyLocale>{}(key.typographyLocale));
    return seed;
  }
};

// The plain row strings some row still holds. Entries of released strings are swept out when
// the table has grown to twice its size after the last sweep.
class PlainRowShare {
 public:
  static PlainRowShare& shared() {
    static PlainRowShare* share = new PlainRowShare();
    return *share;
  }

  // The entry of a released string may still be in the table; lock then gives null, the same
  // answer as for no entry.
  std::shared_ptr<const RowString> find(const PlainRowKey& key) const {
    const auto found = table_.find(key);
    return found == table_.end() ? nullptr : found->second.lock();
  }

  void store(PlainRowKey key, const std::shared_ptr<const RowString>& string) {
    table_.insert_or_assign(std::move(key), string);
    // The caller still holds the string just stored, so the sweep can't drop it. A sweep that
    // leaves 50 entries sets the next one at 100; one that leaves 10 sets it at 64.
    if (table_.size() >= sweepAt_) {
      std::erase_if(table_, [](const auto& entry) { return entry.second.expired(); });
      sweepAt_ = std::max<size_t>(64, table_.size() * 2);
    }
  }

 private:
  std::unordered_map<PlainRowKey, std::weak_ptr<const RowString>, PlainRowKeyHash> table_;
  size_t sweepAt_ = 64;
};

// An environment field that shapes the string in rebuild has to be compared here; one left out
// would keep the old string on show after a change.
bool sameStringInputs(const RowEnvironment& a, const RowEnvironment& b) {
  // Everything the string is built from; the find directives, copy formats, flash and find
  // colours and media folders act on the shown text or on clicks only. Compared field by field:
  // this runs for every shown row on every pass.
  return a.renderedText == b.renderedText && a.linkColor == b.linkColor &&
         a.secondary == b.secondary && a.mathError == b.mathError && a.theme == b.theme &&
         a.fontFamily == b.fontFamily && a.fontSize == b.fontSize &&
         a.inlineFormattingDisabled == b.inlineFormattingDisabled &&
         a.smartTypography == b.smartTypography && a.allowRemoteMedia == b.allowRemoteMedia &&
         a.typographyLocale == b.typographyLocale && a.vaultURL == b.vaultURL &&
         a.mediaMaxHeight == b.mediaMaxHeight &&
         a.isCompactMediaPreview == b.isCompactMediaPreview &&
         a.currentNoteVaultPath == b.currentNoteVaultPath;
}

}  // namespace

RichTextRowModel::RichTextRowModel(RowLiveServices services) : services_(std::move(services)) {}

// The handlers capture this, so they are cut off before the members they use are destroyed.
RichTextRowModel::~RichTextRowModel() {
  tickConnection_.disconnect();
  mediaConnection_.disconnect();
  sessionConnection_.disconnect();
}

CopyFormat RichTextRowModel::mediaCopyFormat() const {
  return copyFormatOrFirst(environment_.copyFormatRaw);
}

ImageCopyFormat RichTextRowModel::mediaImageCopyFormat() const {
  return imageCopyFormatOrFirst(environment_.imageCopyFormatRaw);
}

LocalOpeningScope RichTextRowModel::openingScope() const {
  LocalOpeningScope scope{environment_.mediaFolders};
  if (environment_.vaultURL) scope.roots.push_back(*environment_.vaultURL);
  return scope;
}

// A base size of 13 gives 7.8; the 9 applies until the first build.
double RichTextRowModel::mediaCaptionFontSize() const {
  return string_ ? string_->baseFont().size * 0.6 : 9;
}

std::optional<double> RichTextRowModel::height(std::optional<double> width) const {
  if (!string_) return std::nullopt;
  return string_->height(width, singleLine(), services_.build.measurer);
}

// Reading clears the flag, so several updates between two reads ask for a single fade.
bool RichTextRowModel::takeFadeRequest() { return std::exchange(fadeRequested_, false); }

// The comparisons need the old values, so they come before item_ and environment_ are overwritten,
// while rebuild and the later steps read the new ones from those members. A change of find
// directives or find colours alone skips the rebuild and marks the existing string again.
void RichTextRowModel::update(const RowItemValues& item, const RowEnvironment& environment) {
  kf::assertMain();
  if (hasValues_ && item == item_ && environment == environment_) return;
  const bool rebuildString =
      !hasValues_ || item != item_ || !sameStringInputs(environment, environment_);
  const bool findChanged = environment.findDirectives != environment_.findDirectives ||
                           environment.findHighlight != environment_.findHighlight ||
                           environment.findReplacement != environment_.findReplacement;
  if (findChangeFades(environment_.findDirectives, environment.findDirectives)) {
    fadeRequested_ = true;
  }
  if (item != item_) item_ = item;
  environment_ = environment;
  hasValues_ = true;
  if (rebuildString) {
    rebuild();
    follow();
  }
  if (rebuildString || findChanged) applyFind();
  // The timers to start follow the segments, the note and the presentation: all string inputs.
  if (rebuildString) startTimers();
}

void RichTextRowModel::rebuild() {
  ++buildCount_;
  const bool compact = environment_.isCompactMediaPreview;
  timerContents_ =
      compact ? std::vector<kf::Text>{} : inlineTimerEmbedContents(std::optional(item_.segments));
  const bool hasTimers = !timerContents_.empty();
  // One time is read per build, so all timers on the line show the same moment. services_.clock
  // must be set when there are timers but no tick.
  const std::optional<kf::Date> timerTime =
      hasTimers ? std::optional(services_.tick != nullptr ? services_.tick->now.get()
                                                          : services_.clock->now())
                : std::nullopt;
  const std::string vaultPath = environment_.currentNoteVaultPath.value_or("");

  // Headings get no theme and therefore no metadata chips. The table cell inputs keep their
  // defaults, so the cell renderers play no part here.
  RowBuildInputs inputs{
      .text = item_.text,
      .segments = item_.segments,
      .fontFamily = environment_.fontFamily,
      .foregroundColor = item_.foregroundColor,
      .fontWeight = item_.fontWeight,
      .fontSize = item_.fontSizeOverride.value_or(environment_.fontSize),
      .mediaMaxHeight = environment_.mediaMaxHeight,
      .isItalic = item_.isItalic,
      .isStrikethrough = item_.isStrikethrough,
      .textColor = environment_.renderedText,
      .inlineFormattingDisabled = environment_.inlineFormattingDisabled,
      .smartTypography = environment_.smartTypography,
      .typographyLocale = environment_.typographyLocale,
      .linkColor = environment_.linkColor,
      .unresolvedLinkColor = environment_.secondary,
      .errorColor = environment_.mathError,
      .isCompactMediaPreview = compact,
      .vaultURL = environment_.vaultURL,
      .timerNow = timerTime,
      .timerVaultPath = hasTimers ? std::optional(vaultPath) : std::nullopt,
      .timerLineNumber = item_.itemLineNumber,
      .theme = item_.itemType == markup::ItemType::heading ? nullptr : environment_.theme,
  };
  if (hasTimers && services_.session) {
    inputs.timerStartDate = [session = services_.session, vaultPath, line = item_.itemLineNumber,
                             time = *timerTime](kf::TextView content) {
      return session->effectiveTimerStartDate({vaultPath, line, kf::toUtf8(content)}, time);
    };
  }
  if (!compact && services_.mediaCache != nullptr) {
    inputs.storedImage = [cache = services_.mediaCache, vault = environment_.vaultURL,
                          remote = environment_.allowRemoteMedia](std::string_view content) {
      return cache->imageForMediaReference(content, vault, remote);
    };
  }

  // These strings can depend on timers, pictures and link targets, which PlainRowKey doesn't hold,
  // so they are built anew and not shared.
  if (RichTextRow::needsFullBuild(item_.segments)) {
    RowBuildResult built = RichTextRow::makeAttributedString(inputs, services_.build);
    string_ = std::make_shared<const RowString>(std::move(built.string), std::move(built.baseFont));
    return;
  }
  // Filled from inputs, where the font size is already resolved: a row with a size override of 15
  // can share with one whose environment size is 15.
  PlainRowKey key{
      .text = inputs.text,
      .fontFamily = inputs.fontFamily,
      .fontSize = inputs.fontSize,
      .foregroundColor = inputs.foregroundColor,
      .fontWeight = inputs.fontWeight,
      .isItalic = inputs.isItalic,
      .isStrikethrough = inputs.isStrikethrough,
      .textColor = inputs.textColor,
      .inlineFormattingDisabled = inputs.inlineFormattingDisabled,
      .smartTypography = inputs.smartTypography,
      .typographyLocale = inputs.typographyLocale,
  };
  PlainRowShare& share = PlainRowShare::shared();
  if (std::shared_ptr<const RowString> found = share.find(key)) {
    string_ = std::move(found);
    return;
  }
  const PlainRowString plain = RichTextRow::wholeRowFastPath(inputs, services_.build);
  string_ = std::make_shared<const RowString>(plain.rowText(), plain.baseFont);
  share.store(std::move(key), string_);
}

// Starts from string_ each time, not from shown_, so earlier marks don't pile up. string_ must
// have been built; shownVersion_ goes up on each call, even if the result looks the same.
void RichTextRowModel::applyFind() {
  ++shownVersion_;
  shown_ = applyFindDirectives(string_->text(), environment_.findDirectives,
                               {.scope = {.itemType = item_.itemType,
                                          .lineNumber = item_.itemLineNumber,
                                          .sectionHeading = item_.itemSectionHeading,
                                          .blockName = item_.itemBlockName},
                                .highlightColor = environment_.findHighlight,
                                .replacementColor = environment_.findReplacement,
                                .baseFont = string_->baseFont(),
                                .isStrikethrough = item_.isStrikethrough,
                                .inlineFormattingDisabled = environment_.inlineFormattingDisabled});
}

// The session connection is wanted only with a line source, so follow has to look again; an empty
// function drops that connection.
void RichTextRowModel::setLineSource(std::function<std::optional<int64_t>()> source) {
  lineSource_ = std::move(source);
  follow();
}

// Writes the new line into item_ itself, so a later update with that line sees no difference in
// it. With item_ at 12 and the source at 14 it stores 14 and returns true; asked again, it returns
// false.
bool RichTextRowModel::takeMovedLine() {
  if (!lineSource_ || !hasValues_) return false;
  const std::optional<int64_t> line = lineSource_();
  if (!line || *line == item_.itemLineNumber) return false;
  item_.itemLineNumber = *line;
  return true;
}

// The moved line is taken first because start dates are looked up by path, line and content: a
// rebuild with the old line would ask for the old key.
void RichTextRowModel::rebuildForTimers() {
  const bool moved = takeMovedLine();
  rebuild();
  applyFind();
  if (moved) startTimers();
  changed_.emit();
}

// Compares what is wanted with what is connected, so repeated calls neither connect twice nor drop
// a connection still needed. In update it runs after rebuild, which sets timerContents_.
void RichTextRowModel::follow() {
  const bool wantsTick = services_.tick != nullptr && !timerContents_.empty();
  if (wantsTick != tickConnection_.connected()) {
    if (wantsTick) {
      tickConnection_ = services_.tick->now.changed().connect([this] { rebuildForTimers(); });
    } else {
      tickConnection_.disconnect();
    }
  }
  // A move of a running timer lets its old key go, which may stop the ticks: the session's
  // change is then what tells the row.
  const bool wantsSession = services_.session && lineSource_ && !timerContents_.empty();
  if (wantsSession != sessionConnection_.connected()) {
    if (wantsSession) {
      sessionConnection_ = services_.session->timerStartDates.changed().connect([this] {
        if (takeMovedLine()) {
          rebuild();
          applyFind();
          startTimers();
          changed_.emit();
        }
      });
    } else {
      sessionConnection_.disconnect();
    }
  }
  const bool wantsMedia = services_.mediaCache != nullptr && !environment_.isCompactMediaPreview &&
                          RichTextRow::needsFullBuild(item_.segments);
  if (wantsMedia != mediaConnection_.connected()) {
    if (wantsMedia) {
      mediaConnection_ = services_.mediaCache->changed().connect([this] {
        rebuild();
        applyFind();
        changed_.emit();
      });
    } else {
      mediaConnection_.disconnect();
    }
  }
}

void RichTextRowModel::startTimers() {
  // A note without a path has no place to keep timer state: nothing starts.
  const std::shared_ptr<editor::NoteSessionState>& session = services_.session;
  std::vector<editor::NoteSessionState::TimerKey> keys;
  if (!environment_.isCompactMediaPreview && session && environment_.currentNoteVaultPath &&
      !environment_.currentNoteVaultPath->empty()) {
    for (const kf::Text& content :
         inlineDurationTimerEmbedContents(std::optional(item_.segments))) {
      keys.push_back(
          {*environment_.currentNoteVaultPath, item_.itemLineNumber, kf::toUtf8(content)});
    }
  }
  // The keys hold the line: a timer moved to another line is a new timer and starts.
  if (keys == startedKeys_) return;
  // Stored before the session is changed, so a call that comes back here through a signal stops at
  // the comparison above. It is a copy because the loop moves from the keys.
  startedKeys_ = keys;
  if (keys.empty()) return;
  const std::string& path = *environment_.currentNoteVaultPath;
  for (editor::NoteSessionState::TimerKey& key : keys) {
    // A timer that already has a date goes on from it. Two equal timers on one line have the same
    // key, so the second is skipped here.
    if (session->timerStartDates.get().contains(key)) continue;
    const kf::Date now = services_.clock->now();
    session->timerStartDates.modify([&](auto& dates) { dates.emplace(std::move(key), now); });
    session->touchRecency(path);
    session->scheduleWrite();
    if (session->onTimerStateChanged) session->onTimerStateChanged(path);
  }
}

// The date is stored even if the row has no values yet; only the redraw needs them.
void RichTextRowModel::resetTimer(const editor::NoteSessionState::TimerKey& key) {
  if (!services_.session) return;
  services_.session->setTimerStartDate(key, services_.clock->now());
  // Shown at once, not at the next tick.
  if (!hasValues_) return;
  rebuild();
  applyFind();
  changed_.emit();
}

}  // namespace kestrow::rendered
