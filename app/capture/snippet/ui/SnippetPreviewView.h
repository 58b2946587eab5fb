#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <gtkmm/box.h>
#include <sigc++/connection.h>

#include "app/capture/snippet/ui/SnippetRowView.h"
#include "app/themes/Theme.h"
#include "app/timers/TimerTickClock.h"
#include "core/document/SharedItem.h"
#include "platform/base/MainLoop.h"

namespace kf {
class Defaults;
}

namespace kestrow::rendered {
class RenderSettings;
}

namespace kestrow::capture {
class SnippetPreviewViewModel;
}

namespace kestrow::capture::ui {

// The rendered font's default line height (rounded up to a point) for the snippet's rows.
[[nodiscard]] double snippetLineHeight(const std::string& fontFamily, double fontSize);
// `SnippetPreviewViewModel::preferredHeight` with the line height of the rendered font.
[[nodiscard]] double snippetPreferredHeight(const SnippetPreviewViewModel& viewModel,
                                            const rendered::RenderSettings& settings);

// The snippet above the capture input: the target note's title and one row per line of the
// snippet window, or a one-line notice when there is no target note or it shows no rows.
// Redrawn whenever the model's published fields or the rendered font change. Its timers show
// what the rendered pane's timers of the note show, ticking while one runs. Main thread.
class SnippetPreviewView : public Gtk::Box {
 public:
  // The settings and the store of "calloutDefinitions" are borrowed (the application's by
  // default) and must outlive the view.
  explicit SnippetPreviewView(std::shared_ptr<SnippetPreviewViewModel> viewModel,
                              std::optional<themes::Theme> theme = std::nullopt,
                              rendered::RenderSettings* settings = nullptr,
                              kf::Defaults* defaults = nullptr);
  ~SnippetPreviewView() override;

  void setTheme(themes::Theme theme);

  // What is shown now (for tests): the title line, the rows, the notice's message.
  [[nodiscard]] std::optional<std::string> shownTitle() const;
  [[nodiscard]] const std::vector<SnippetRowView*>& shownRows() const { return rows_; }
  [[nodiscard]] std::optional<std::string> shownNotice() const;
  // The time the timer rows show (for tests).
  [[nodiscard]] const timers::TimerTickClock& tickClock() const { return tick_; }

 private:
  void rebuild();
  // Ticks once the pane's timers of the shown rows need it (as the pane does), until none runs.
  void scheduleTick();

  std::shared_ptr<SnippetPreviewViewModel> viewModel_;
  std::optional<themes::Theme> theme_;
  rendered::RenderSettings& settings_;
  kf::Defaults& defaults_;
  std::vector<sigc::connection> connections_;
  std::optional<std::string> title_;
  std::optional<std::string> notice_;
  std::vector<SnippetRowView*> rows_;
  timers::TimerTickClock tick_;
  SnippetTimers timers_;
  std::vector<document::ItemPtr> timerNodes_;
  std::vector<sigc::connection> sessionConnections_;
  kf::MainTimer ticker_;
};

}  // namespace kestrow::capture::ui
