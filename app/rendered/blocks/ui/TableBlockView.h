#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <gtk/gtk.h>
#include <sigc++/connection.h>

#include "app/rendered/blocks/TableBlock.h"
#include "app/rendered/tables/TableInlineResolution.h"

namespace kestrow::themes {
struct Theme;
}

namespace kestrow::rendered::ui {

// What the table grid is given each time the view updates.
struct TableGridInputs {
  const std::vector<ItemNodePtr>& nodes;
  const std::vector<kf::Text>& columns;
  markup::TableFormat format;
  int64_t flashWholeTableToken = 0;
  std::optional<kf::Date> timerNow;  // set while the table shows inline timers
  // Set when the cells' note links are to be resolved (see `tableNoteLinkResolution`).
  std::optional<tables::TableNoteLinkResolutionContext> noteLinkResolution;
  // The cells as resolved (find directives applied, formulas replaced by their values); the
  // grid splits the nodes itself when absent.
  const std::vector<kf::Text>* resolvedHeader = nullptr;
  const std::vector<std::vector<kf::Text>>* resolvedRows = nullptr;
  // The whole table's copy text (a click on a header cell, "Copy Table") and the format cells
  // and rows are copied in.
  std::function<kf::Text()> tableCopyContent;
  CopyFormat tableCopyFormat = CopyFormat::plainText;
};

// The table grid that lays out, draws and copies the cells.
class TableGrid {
 public:
  virtual ~TableGrid() = default;
  [[nodiscard]] virtual GtkWidget* widget() = 0;
  virtual void update(const TableGridInputs& inputs) = 0;
};

struct TableBlockContent {
  std::vector<ItemNodePtr> nodes;  // the header line, then the rows
  std::vector<kf::Text> columns;
  std::optional<kf::Text> name;
  markup::TableFormat format = markup::TableFormat::kestrow;
  std::function<kf::Text()> tableCopyContent;
  CopyFormat tableCopyFormat = CopyFormat::markdown;
};

// What the pane's environment gives a table.
struct TableBlockEnvironment {
  std::shared_ptr<const themes::Theme> theme;
  double renderedFontSize = 15;
  const markup::PrefixMapping* prefixMapping = nullptr;  // required
  std::vector<markup::FindDirective> findDirectives;
  TableInlineContext inlineContext;
  std::optional<std::string> currentNoteVaultPath;
  resolution::NoteLinkResolving* noteLinkResolver = nullptr;  // borrowed; null: none
  std::optional<kf::Date> timerNow;  // the tick's time, read only when the table shows timers
};

// A table block of the rendered pane: a card tinted with the theme's table colour holding the
// title row (the name in capitals; a click copies the whole table, a right-click or the Menu key
// offers "Copy Table") over the grid. It scans the cells for inline timers, follows the tick only
// when there are some, and records the start of its countdowns. Main thread.
class TableBlockView {
 public:
  struct Services {
    std::unique_ptr<TableGrid> grid;                  // required
    const TableInlineSource* inlineSource = nullptr;  // required
    std::weak_ptr<editor::NoteSessionState> sessionState;
    std::function<kf::Date()> now;
    WholeTableCopy::Writer writer;  // none: the display's clipboard
  };
  explicit TableBlockView(Services services);
  ~TableBlockView();
  TableBlockView(const TableBlockView&) = delete;
  TableBlockView& operator=(const TableBlockView&) = delete;

  [[nodiscard]] GtkWidget* widget() const { return card_; }

  void update(TableBlockContent content, const TableBlockEnvironment& environment);

  // Whether the last update found inline timers: the owner ticks the view only then.
  [[nodiscard]] bool showsInlineTimers() const { return scan_.showsInlineTimers; }
  [[nodiscard]] const TableTimerScan& timerScan() const { return scan_; }
  void copyWholeTable();
  [[nodiscard]] int64_t flashWholeTableToken() const { return flashCount_; }
  [[nodiscard]] GtkWidget* titleRow() const { return titleRow_; }
  // The title's context menu, made when first asked for (a secondary click on the title, or the
  // Menu key while it holds the focus): most tables are never right-clicked, and a popover menu
  // is among the dearest widgets to make.
  [[nodiscard]] GtkPopover* contextMenu();

 private:
  void updateGrid(const TableBlockEnvironment& environment);
  void pushGrid();
  // Starts the timers of cells an edit above the table moved to other lines.
  void followMovedLines();

  Services services_;
  TableBlockContent content_;
  TableTimerScan scan_;
  std::unique_ptr<WholeTableCopy> copy_;
  int64_t flashCount_ = 0;
  std::optional<kf::Date> timerNow_;
  std::optional<tables::TableNoteLinkResolutionContext> noteLinks_;
  // What the cells and the timer scan were last resolved from.
  struct ResolutionInputs {
    std::vector<std::pair<int64_t, kf::Text>> lines;
    std::vector<kf::Text> columns;
    markup::TableFormat format = markup::TableFormat::kestrow;
    markup::PrefixMapping prefixMapping;
    std::vector<markup::FindDirective> findDirectives;
    std::optional<std::string> vaultPath;
    bool smartTypography = true;
    bool inlineFormattingDisabled = false;
    bool blocksDisabled = false;
    bool allowRemoteMedia = true;
    formatting::TypographyLocale locale;
    bool operator==(const ResolutionInputs&) const = default;
  };
  std::optional<ResolutionInputs> resolvedFrom_;
  std::optional<ResolvedInlineTable::Texts> resolvedTexts_;
  CountdownTimerRegistration registration_;
  // A move of a running timer lets its old key go: the session's change tells the view.
  sigc::connection sessionConnection_;

  GtkWidget* card_ = nullptr;
  GtkWidget* titleRow_ = nullptr;
  GtkLabel* title_ = nullptr;
  GtkPopover* menu_ = nullptr;
};

// Puts a copy on the display's clipboard as plain text.
void writeCopyToClipboard(const kf::Text& text, CopyFormat format);

}  // namespace kestrow::rendered::ui
