#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include <sigc++/signal.h>

#include "app/editor/NoteSessionState.h"
#include "app/rendered/rows/Pasteboard.h"
#include "app/rendered/rows/RowServices.h"
#include "app/rendered/rows/RowText.h"
#include "platform/base/MainLoop.h"

// What a pointer over a rendered row means: which live element lies under it, what a click
// there does, the copy flashes it leaves and the media caption it shows. Decisions only: the
// widget finds character indices and performs the outcome.
namespace kestrow::rendered {

// A live element of a row. `range` is the element's whole run: the span or link run, or the
// block row without its line feed.
struct RowHit {
  struct Media {
    std::shared_ptr<const InlineMediaInfo> info;
  };
  struct Link {
    std::string url;
  };
  struct CreateLink {
    kf::Text target;
  };
  struct Timer {
    std::shared_ptr<const InlineTimerInfo> info;
  };
  struct BlockRow {};
  std::variant<Media, Link, CreateLink, Timer, BlockRow> value;
  kf::Range range;
};

// Where the pointer is in a row's text. `glyphIndex` is the character whose glyph box holds the
// point (none past a line's end or off the text); `nearestIndex` is the character nearest to
// it without that test (block rows are found by it).
struct RowPointer {
  std::optional<int64_t> glyphIndex;
  std::optional<int64_t> nearestIndex;
};

// The element under the pointer, tested in this order: media, link, create-link, timer, block
// row (only when `isBlock`: every line of the text is one row). None elsewhere: the click
// belongs to what encloses the row.
[[nodiscard]] std::optional<RowHit> rowHitAt(const RowText& text, const RowPointer& pointer,
                                             bool isBlock);

// The pointing-hand cursor shows over media, links, create-links and timers; block rows keep
// the default cursor.
[[nodiscard]] bool showsPointingHand(const std::optional<RowHit>& hit);

// How a copy flash is drawn: a background behind the characters, or a rounded overlay
// (radius 6) over the run's box.
enum class FlashShape { background, overlay };

// What a click on a row does.
struct RowAction {
  struct Copy {
    std::string text;
    kf::Range flashRange;
    FlashShape shape = FlashShape::background;
  };
  // Inline media copied as `InlineMediaInfo::copyToPasteboard` copies it.
  struct CopyMedia {
    std::shared_ptr<const InlineMediaInfo> info;
    CopyFormat copyFormat = CopyFormat::markdown;
    ImageCopyFormat imageFormat = ImageCopyFormat::matchDocument;
    kf::Range flashRange;
  };
  struct ResetTimer {
    editor::NoteSessionState::TimerKey key;
  };
  struct Open {
    std::string url;
  };
  struct CreateNote {
    std::string target;
  };
  struct Nothing {};
  std::variant<Copy, CopyMedia, ResetTimer, Open, CreateNote, Nothing> value;
};

// The action of a click on `hit`; `command` is the copy modifier (Ctrl). A timer restarts or
// copies its source; media opens its resolved address or copies itself; a link opens or copies its
// address; a create-link asks for the note; a block row copies its text without the colour
// discs drawn after colour literals.
[[nodiscard]] RowAction rowClickAction(const RowHit& hit, bool command, const RowText& text,
                                       CopyFormat mediaCopyFormat,
                                       ImageCopyFormat mediaImageCopyFormat);

// The copy flashes a row shows: each one lasts 0.4 s on the main loop's clock. Main thread.
class RowFlashes {
 public:
  static constexpr double duration = 0.4;
  static constexpr double alpha = 0.25;

  struct Flash {
    kf::Range range;
    FlashShape shape = FlashShape::background;
    bool operator==(const Flash&) const = default;
  };

  void flash(kf::Range range, FlashShape shape);
  // Forgets every flash (the row's text changed under them).
  void clear();
  [[nodiscard]] std::vector<Flash> active() const;
  // Emitted when a flash begins or ends.
  [[nodiscard]] sigc::signal<void()>& changed() { return changed_; }

 private:
  struct Entry {
    Flash flash;
    kf::MainTimer timer;
  };
  std::map<uint64_t, Entry> entries_;
  uint64_t nextId_ = 0;
  sigc::signal<void()> changed_;
};

// What performing a row action reaches.
struct RowActionContext {
  std::function<void(const editor::NoteSessionState::TimerKey&)> onResetTimer;
  LocalOpeningScope openingScope;
  RowFlashes* flashes = nullptr;
};

// Performs `action`: copies go to the general pasteboard and flash, opens go through
// `openClickedURL`, create requests to the in-app handler (dropped without one).
void performRowAction(const RowAction& action, const RowActionContext& context);

// The hover caption over inline media: the media run and its caption (the file stem of its
// reference). None off media or for a reference without a stem.
struct MediaCaption {
  kf::Range range;
  std::string text;
  bool operator==(const MediaCaption&) const = default;
};
[[nodiscard]] std::optional<MediaCaption> mediaCaptionAt(const RowText& text,
                                                         std::optional<int64_t> glyphIndex);

// The tool tip shown over a glyph (a missing note link's "Create …"): the text of the first
// tool-tip span over it, with the span's range. None off every tool-tip span or off the glyphs.
struct RowToolTip {
  kf::Range range;
  kf::Text text;
  bool operator==(const RowToolTip&) const = default;
};
[[nodiscard]] std::optional<RowToolTip> rowToolTipAt(const RowText& text,
                                                     std::optional<int64_t> glyphIndex);

}  // namespace kestrow::rendered
