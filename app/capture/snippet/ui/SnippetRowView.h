#pragma once

#include <memory>
#include <optional>
#include <string>

#include <gtkmm/widget.h>
#include <sigc++/connection.h>

#include "app/capture/snippet/SnippetRow.h"
#include "core/markup/ItemType.h"
#include "core/themes/PlatformColor.h"

namespace kestrow::themes {
struct Theme;
}

namespace kestrow::rendered::ui {
struct SectionEnvironment;
}
namespace kestrow::editor {
class NoteSessionState;
}
namespace kestrow::timers {
class TimerTickClock;
}

namespace kestrow::capture::ui {

// The accent colour of a block title for the block's item type.
[[nodiscard]] const themes::PlatformColor& blockTitleColor(const themes::Theme& theme,
                                                           markup::ItemType accentType);

// What a timer row of the snippet reads to show the rendered pane's timer of the same line: the
// pane's session state, the note's vault path (without either the timer shows its full length)
// and the tick it follows while it runs (borrowed; none: frozen at the build).
struct SnippetTimers {
  std::shared_ptr<editor::NoteSessionState> session;
  std::optional<std::string> vaultPath;
  timers::TimerTickClock* tick = nullptr;
};

// One row of the snippet, drawn with the rendered pane's item views and cut to exactly
// `rowHeight`: the content fills the width, is centred vertically and clipped. Main thread.
class SnippetRowView : public Gtk::Widget {
 public:
  SnippetRowView(const SnippetRow& row, double rowHeight,
                 std::shared_ptr<const rendered::ui::SectionEnvironment> environment,
                 const SnippetTimers& timers = {});
  ~SnippetRowView() override;

  [[nodiscard]] const SnippetRow& row() const { return row_; }
  [[nodiscard]] double rowHeight() const { return rowHeight_; }
  // The drawn content (an item view, a title, a card).
  [[nodiscard]] Gtk::Widget* content() const { return content_; }

 protected:
  Gtk::SizeRequestMode get_request_mode_vfunc() const override;
  void measure_vfunc(Gtk::Orientation orientation, int forSize, int& minimum, int& natural,
                     int& minimumBaseline, int& naturalBaseline) const override;
  void size_allocate_vfunc(int width, int height, int baseline) override;

 private:
  void releaseContent();

  SnippetRow row_;
  double rowHeight_;
  std::shared_ptr<const rendered::ui::SectionEnvironment> environment_;
  Gtk::Widget* content_ = nullptr;
  sigc::connection disposed_;
};

}  // namespace kestrow::capture::ui
