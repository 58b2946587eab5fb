/*
 * Runs the code block view and the table block view in a real GTK window and checks what they
 * show, copy and pass on. The fixture presents a window with an empty box; a test gives a view its
 * content through update, lets the main loop run where the result depends on it, and then reads
 * the widgets and the copied text. Small fakes stand in for the font catalog, the highlighter, the
 * grid and the inline source, so a test can choose what detection returns and count what the view
 * asks for. Highlighting completes after update has returned, so checks that depend on it first
 * wait for the highlight model's key.
 */
#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include "app/rendered/blocks/ui/CodeBlockView.h"
#include "app/rendered/blocks/ui/TableBlockView.h"
#include "app/rendered/exports/ExportEnvironment.h"
#include "app/rendered/rows/linux/PangoTextMeasurer.h"
#include "app/rendered/settings/RenderSettings.h"
#include "app/themes/Theme.h"
#include "core/document/ItemNode.h"
#include "core/formatting/FontCatalog.h"
#include "platform/base/Defaults.h"
#include "platform/base/MainLoop.h"

namespace kestrow::rendered::ui {
namespace {

using markup::ItemType;

// Each call takes the next id from a counter local to the function, so two items with the same
// text are still different nodes. The range starts and ends on one line, 0 unless the caller
// passes another.
ItemNodePtr item(ItemType type, kf::Text text, int64_t line = 0) {
  static uint64_t next = 1;
  return document::ItemNode::make({.id = document::NodeID{.raw = next++},
                                   .type = type,
                                   .content = formatting::InlineContent{.rawText = std::move(text)},
                                   .range = {.start = {.line = line}, .end = {.line = line}}});
}

// Denies each family and face it is asked for, so no answer from it depends on the fonts installed
// on the machine.
class AnyFontCatalog final : public formatting::FontCatalog {
 public:
  bool hasFamily(std::string_view) const override { return false; }
  bool hasFace(std::string_view, bool, bool) const override { return false; }
};

// Detection returns whatever a test puts in `detected`, which starts empty and so means that no
// language was found. A test can change it between two updates, because the view holds the address
// of this same object.
class TableHighlighter final : public CodeHighlighter {
 public:
  std::optional<kf::Text> detected;
  std::optional<kf::Text> detectLanguage(kf::TextView) const override { return detected; }
  bool isKnownLanguage(kf::TextView language) const override { return language == u"python"; }
  std::vector<highlighting::CodeHighlightSegment> highlight(kf::TextView,
                                                            kf::TextView) const override {
    // The same segment for whatever code comes in: characters 0 to 2 as a keyword. In `def f():
    // pass` that covers `def`.
    return {{.range = {.location = 0, .length = 3}, .token = themes::CodeToken::keyword}};
  }
};

// Views take the highlighter, the catalog and the measurer by address. As fixture members these
// outlive any view that is a local of a test body.
class BlockViews : public ::testing::Test {
 protected:
  // gtk_init_check returns false when no display can be opened, where gtk_init would end the
  // process, so the cause is reported as a test failure with its message.
  static void SetUpTestSuite() { ASSERT_TRUE(gtk_init_check()) << "needs a display"; }

  void SetUp() override {
    window = gtk_window_new();
    gtk_window_set_default_size(GTK_WINDOW(window), 500, 400);
    box = gtk_box_new(GTK_ORIENTATION_VERTICAL, 0);
    gtk_window_set_child(GTK_WINDOW(window), box);
    gtk_window_present(GTK_WINDOW(window));
  }
  // GTK keeps its own reference to a toplevel window, so it has to be destroyed explicitly. The
  // test body's locals, views included, are already gone when this runs.
  void TearDown() override { gtk_window_destroy(GTK_WINDOW(window)); }
  // Dispatches what is ready and stops at the first iteration that finds nothing. It does not wait
  // for work that becomes ready later, so a test that needs the highlight calls turnMainLoopUntil
  // first and this afterwards.
  static void settle() {
    while (g_main_context_iteration(nullptr, FALSE)) {
    }
  }

  // Both locales are en_US and smart typography is off, so the expected copies do not vary with
  // the machine's own locale.
  CopySourceContext copyContext() {
    const auto locale = formatting::TypographyLocale::from("en_US");
    const ExportSettings settings{.smartTypography = false,
                                  .prefixMapping = markup::PrefixMapping::defaultMapping(),
                                  .locale = locale,
                                  .systemLocale = locale};
    return CopySourceContext::make({}, markup::PrefixMapping::defaultMapping(), settings, false);
  }

  GtkWidget* window = nullptr;
  GtkWidget* box = nullptr;
  platform::PangoTextMeasurer measurer;
  AnyFontCatalog catalog;
  TableHighlighter highlighter;
  // GoogleTest builds a new fixture for each test, so one test's settings do not reach the next.
  // The cases of the copy test do share this store, and each sets its copy format before its first
  // update.
  kf::Defaults store{"", "/nonexistent"};  // in memory
  std::shared_ptr<const themes::Theme> theme =
      std::make_shared<const themes::Theme>(themes::Theme::fallback());
};

TEST_F(BlockViews, aCodeBlockShowsItsHeaderOnlyWithANameOrALanguage) {
  RenderSettings settings(store);
  CodeBlockView view(
      {.highlight = {.highlighter = &highlighter, .catalog = &catalog}, .measurer = &measurer});
  gtk_box_append(GTK_BOX(box), view.widget());

  // Neither name nor hint, nothing detected: no header and 12 points above the code.
  view.update({.nodes = {item(ItemType::code, u"zz top"), item(ItemType::code, u"yy")}}, theme,
              settings, copyContext());
  // Waits until a highlight is cached before the header is judged. Checked earlier, a hidden
  // header could merely mean that detection had not finished.
  ASSERT_TRUE(kf::turnMainLoopUntil([&] { return view.highlightModel().cachedKey() != 0; }, 10));
  settle();
  EXPECT_FALSE(gtk_widget_get_visible(view.headerRow()));
  EXPECT_EQ(gtk_widget_get_margin_top(GTK_WIDGET(view.codeLabel())), 12);
  // The two nodes become one label text, joined by a newline, and the copy below puts the same two
  // lines between its fences.
  EXPECT_STREQ(gtk_label_get_text(view.codeLabel()), "zz top\nyy");
  // The default document format, rich text, is built from Markdown: a fenced block.
  EXPECT_EQ(kf::toUtf8(view.copyText()), "```\nzz top\nyy\n```");
  EXPECT_EQ(view.copyFormatOverride(), std::nullopt);

  // A named block without hint: the name at once, the detected language once it is known.
  highlighter.detected = u"python";
  view.update({.nodes = {item(ItemType::code, u"def f(): pass")}, .name = u"Demo"}, theme, settings,
              copyContext());
  EXPECT_TRUE(gtk_widget_get_visible(view.headerRow()));
  // The title is shown in capitals: the name `Demo` reads `DEMO`.
  EXPECT_STREQ(gtk_label_get_text(view.titleLabel()), "DEMO");
  // This has to be read before the main loop turns again. After a turn the detected language may
  // have arrived and the label would be visible.
  EXPECT_FALSE(gtk_widget_get_visible(GTK_WIDGET(view.languageLabel())));
  // A key other than 0 would not be enough here, since the first update's highlight may still be
  // cached. Comparing with currentKey waits for the highlight of the content now shown.
  ASSERT_TRUE(kf::turnMainLoopUntil(
      [&] { return view.highlightModel().cachedKey() == view.currentKey(); }, 10));
  settle();
  EXPECT_TRUE(gtk_widget_get_visible(GTK_WIDGET(view.languageLabel())));
  EXPECT_STREQ(gtk_label_get_text(view.languageLabel()), "python");
  // The space above the code belongs to the block without a header: the margin was 12 there and is
  // 0 once the header row is visible.
  EXPECT_EQ(gtk_widget_get_margin_top(GTK_WIDGET(view.codeLabel())), 0);
  // The highlight reached the label as Pango attributes.
  EXPECT_NE(pango_attr_list_get_attributes(gtk_label_get_attributes(view.codeLabel())), nullptr);
}

// A code block's copy is written only when it is asked for, yet from what the update showed: a
// later update, a changed setting or the view's end must not reach a provider taken before.
TEST_F(BlockViews, aCodeBlockCopiesWhatItsUpdateShowedWhenAskedLater) {
  // `copied` is expected twice, from the view right after the update and from the provider once
  // the view is gone. `forced` is the expected format override, empty where the block imposes
  // none.
  struct Case {
    const char* codeCopyFormat;
    bool wrapInCopyable;
    const char* copied;
    std::optional<CopyFormat> forced;
  };
  // The last case shows that wrapInCopyable outranks the setting: the format is still `plain`, yet
  // the copy is empty and no format is forced.
  const Case cases[] = {
      {.codeCopyFormat = "matchDocument",
       .wrapInCopyable = true,
       .copied = "```\nzz top\nyy\n```",
       .forced = std::nullopt},
      {.codeCopyFormat = "plain",
       .wrapInCopyable = true,
       .copied = "zz top\nyy",
       .forced = CopyFormat::plainText},
      {.codeCopyFormat = "plain", .wrapInCopyable = false, .copied = "", .forced = std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.codeCopyFormat) + (c.wrapInCopyable ? " wrapped" : " bare"));
    RenderSettings settings(store);
    settings.codeCopyFormatRaw.set(c.codeCopyFormat);
    // Declared outside the inner block so that it outlives the view made there.
    std::function<kf::Text()> copy;
    {
      CodeBlockView view(
          {.highlight = {.highlighter = &highlighter, .catalog = &catalog}, .measurer = &measurer});
      view.update({.nodes = {item(ItemType::code, u"zz top"), item(ItemType::code, u"yy")},
                   .wrapInCopyable = c.wrapInCopyable},
                  theme, settings, copyContext());
      copy = view.copyTextProvider();
      EXPECT_EQ(kf::toUtf8(view.copyText()), c.copied);
      EXPECT_EQ(view.copyFormatOverride(), c.forced);

      // Changes both things a provider could wrongly read late, the setting and the nodes. This
      // update leaves wrapInCopyable at its default and still gets a fenced copy.
      settings.codeCopyFormatRaw.set("markdown");
      view.update({.nodes = {item(ItemType::code, u"other")}}, theme, settings, copyContext());
      EXPECT_EQ(kf::toUtf8(view.copyText()), "```\nother\n```") << "the later update's copy";
    }
    // The view was destroyed at the brace above, so the provider must hold all it needs itself and
    // cannot reach back into the view.
    EXPECT_EQ(kf::toUtf8(copy()), c.copied);
  }
}

// Shows a plain label and records what the view hands to it. Tokens are appended, which keeps one
// entry per update, while `timerNow` holds just the latest value.
class RecordingGrid final : public TableGrid {
 public:
  // A new label carries a floating reference. Sinking it makes this object an owner, so the widget
  // stays valid until the destructor's unref, even if its parent lets go of it first.
  RecordingGrid() : widget_(gtk_label_new("grid")) { g_object_ref_sink(widget_); }
  ~RecordingGrid() override { g_object_unref(widget_); }
  GtkWidget* widget() override { return widget_; }
  void update(const TableGridInputs& inputs) override {
    tokens.push_back(inputs.flashWholeTableToken);
    timerNow = inputs.timerNow;
  }
  std::vector<int64_t> tokens;
  std::optional<kf::Date> timerNow;

 private:
  GtkWidget* widget_;
};

// Reports timers without looking at the request, so the view's own decision whether to ask is what
// the test sees. `resolutions` is mutable because resolve is const.
class OneTimerSource final : public TableInlineSource {
 public:
  bool timers = true;
  mutable int resolutions = 0;
  ResolvedInlineTable resolve(const TableInlineRequest&) const override {
    ++resolutions;
    return {.hasInlineTimers = timers};
  }
};

TEST_F(BlockViews, aTableTitleCopiesTheWholeTableAndFlashesIt) {
  auto grid = std::make_unique<RecordingGrid>();
  // The view takes ownership of the grid below, so this pointer is kept for the checks and is
  // valid only while the view lives.
  RecordingGrid* gridView = grid.get();
  OneTimerSource source;
  std::vector<std::string> copies;
  TableBlockView view({.grid = std::move(grid),
                       .inlineSource = &source,
                       .now = [] { return kf::Date{0}; },
                       .writer =
                           [&](const kf::Text& text, CopyFormat format) {
                             EXPECT_EQ(format, CopyFormat::plainText);
                             copies.push_back(kf::toUtf8(text));
                           }});
  gtk_box_append(GTK_BOX(box), view.widget());
  const markup::PrefixMapping mapping = markup::PrefixMapping::defaultMapping();
  // The view's `now` returns 0 and this holds 42, so the grid's later value of 42 shows that it
  // came from the environment.
  TableBlockEnvironment environment{
      .theme = theme, .prefixMapping = &mapping, .timerNow = kf::Date{42}};
  const auto content = [&](std::optional<kf::Text> name, kf::Text row) {
    return TableBlockContent{
        .nodes = {item(ItemType::table, u"a | b", 3), item(ItemType::table, std::move(row), 4)},
        .columns = {u"a", u"b"},
        .name = std::move(name),
        .tableCopyContent = [] { return kf::Text(u"&&\na | b\n&&"); },
        .tableCopyFormat = CopyFormat::plainText};
  };

  view.update(content(u"Prices", u"1 | 2"), environment);
  settle();
  EXPECT_TRUE(gtk_widget_get_visible(view.titleRow()));
  EXPECT_FALSE(view.showsInlineTimers());  // no "{": never resolved
  EXPECT_EQ(source.resolutions, 0);  // the grid resolves its own cells
  EXPECT_EQ(gridView->timerNow, std::nullopt);
  // Formulas open no timer: the grid works them out, the view does not resolve them.
  view.update(content(u"Prices", u"1 | {=a * 2}"), environment);
  settle();
  EXPECT_FALSE(view.showsInlineTimers());
  EXPECT_EQ(source.resolutions, 0);
  EXPECT_EQ(gridView->timerNow, std::nullopt);

  // A stop of the pane's Tab order, offering the copy to assistive technologies by its action.
  EXPECT_TRUE(gtk_widget_get_focusable(view.titleRow()));
  // This call and the action below each write one copy and raise the flash token by one, which
  // gives two equal strings and a token of 2.
  view.copyWholeTable();  // the click's action
  EXPECT_TRUE(
      gtk_widget_activate_action(view.titleRow(), "table.copy-table", nullptr));  // the menu's
  settle();
  EXPECT_EQ(copies, (std::vector<std::string>{"&&\na | b\n&&", "&&\na | b\n&&"}));
  EXPECT_EQ(view.flashWholeTableToken(), 2);
  EXPECT_EQ(gridView->tokens.back(), 2);
  // The secondary click's menu, made when first asked for, offers that action on the title.
  GtkPopover* menu = view.contextMenu();
  ASSERT_NE(menu, nullptr);
  EXPECT_EQ(view.contextMenu(), menu);
  EXPECT_EQ(gtk_widget_get_parent(GTK_WIDGET(menu)), view.titleRow());
  GMenuModel* model = gtk_popover_menu_get_menu_model(GTK_POPOVER_MENU(menu));
  ASSERT_NE(model, nullptr);
  ASSERT_EQ(g_menu_model_get_n_items(model), 1);
  gchar* action = nullptr;
  // The format `s` returns a newly allocated string that the caller owns, hence the g_free below.
  ASSERT_TRUE(g_menu_model_get_item_attribute(model, 0, G_MENU_ATTRIBUTE_ACTION, "s", &action));
  EXPECT_STREQ(action, "table.copy-table");
  g_free(action);

  // With timers the grid gets the tick's time; without a name there is no title row.
  view.update(content(std::nullopt, u"{: 5m} | 2"), environment);
  settle();
  EXPECT_FALSE(gtk_widget_get_visible(view.titleRow()));
  EXPECT_TRUE(view.showsInlineTimers());
  EXPECT_EQ(source.resolutions, 1);
  EXPECT_EQ(gridView->timerNow, kf::Date{42});
  EXPECT_EQ(gridView->tokens.back(), 2);  // an update alone flashes nothing new
  // The same cells again: not resolved again.
  view.update(content(std::nullopt, u"{: 5m} | 2"), environment);
  // The items of this update carry new ids, so a count that stays at 1 means the earlier result is
  // matched by what the cells say and not by which nodes hold them.
  EXPECT_EQ(source.resolutions, 1);
  EXPECT_TRUE(view.showsInlineTimers());
}

}  // namespace
}  // namespace kestrow::rendered::ui
