#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <gtkmm/box.h>
#include <sigc++/connection.h>

#include "app/themes/Theme.h"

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

class SnippetRowView;

// The rendered font's default line height (rounded up to a point) for the snippet's rows.
[[nodiscard]] double snippetLineHeight(const std::string& fontFamily, double fontSize);
// `SnippetPreviewViewModel::preferredHeight` with the line height of the rendered font.
[[nodiscard]] double snippetPreferredHeight(const SnippetPreviewViewModel& viewModel,
                                            const rendered::RenderSettings& settings);

// The snippet above the capture input: the target note's title and one row per line of the
// snippet window, or a one-line notice when there is no target note or it shows no rows.
// Redrawn whenever the model's published fields or the rendered font change. Main thread.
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

 private:
  void rebuild();

  std::shared_ptr<SnippetPreviewViewModel> viewModel_;
  std::optional<themes::Theme> theme_;
  rendered::RenderSettings& settings_;
  kf::Defaults& defaults_;
  std::vector<sigc::connection> connections_;
  std::optional<std::string> title_;
  std::optional<std::string> notice_;
  std::vector<SnippetRowView*> rows_;
};

}  // namespace kestrow::capture::ui
