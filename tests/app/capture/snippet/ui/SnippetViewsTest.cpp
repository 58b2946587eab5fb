/*
 * Builds the snippet's widgets in real GTK windows and checks what they draw and how they are
 * sized. Most tests put a note into the fake vault, let the view model compute it, show a
 * SnippetPreviewView and then inspect its rows; the remaining ones build a row or the body layout
 * directly. Settings, sources and model are shared through the fixture, so a change made after the
 * view is shown must reach the widgets by way of their signals. The main loop has to be settled
 * after each such change, before the widgets are read.
 */
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <gtkmm/box.h>
#include <gtkmm/init.h>
#include <gtkmm/label.h>
#include <gtkmm/window.h>
#include <unistd.h>

#include "app/capture/snippet/SnippetPreviewViewModel.h"
#include "app/capture/snippet/ui/CaptureBarBodyLayout.h"
#include "app/capture/snippet/ui/SnippetPreviewView.h"
#include "app/capture/snippet/ui/SnippetRowView.h"
#include "app/linkpreview/ui/LinkPreviewCard.h"
#include "app/notepreview/ui/NotePreviewCard.h"
#include "app/rendered/section/ui/CategoryItemViews.h"
#include "app/rendered/section/ui/Drawing.h"
#include "app/rendered/section/ui/SectionEnvironment.h"
#include "app/rendered/settings/RenderSettings.h"
#include "app/themes/Theme.h"
#include "core/document/ItemNode.h"
#include "core/markup/PrefixMapping.h"
#include "platform/base/Defaults.h"
#include "platform/base/MainLoop.h"
#include "platform/base/MainThread.h"
#include "tests/app/capture/snippet/SnippetTestSupport.h"
#include "tests/support/WidgetDisposal.h"

namespace kestrow::capture::ui {
namespace {

using markup::ItemType;

// Walks the tree depth first, parents before children, and includes the root itself. The pointers
// are borrowed and last as long as the widgets do.
template <class T>
std::vector<T*> findAll(Gtk::Widget& root) {
  std::vector<T*> found;
  // Held in a std::function so that the lambda can call itself through the captured name.
  std::function<void(Gtk::Widget&)> walk = [&](Gtk::Widget& widget) {
    if (auto* match = dynamic_cast<T*>(&widget)) found.push_back(match);
    for (Gtk::Widget* child = widget.get_first_child(); child; child = child->get_next_sibling()) {
      walk(*child);
    }
  };
  walk(root);
  return found;
}

// Comes in tree order and covers every label below the root, so comparing the whole list also
// shows that a card has no further label.
std::vector<std::string> labelTexts(Gtk::Widget& root) {
  std::vector<std::string> texts;
  for (Gtk::Label* label : findAll<Gtk::Label>(root)) texts.push_back(label->get_text());
  return texts;
}

// The family of the first font the label's attributes set.
std::string fontFamilyOf(Gtk::Label& label) {
  PangoAttrList* attributes = gtk_label_get_attributes(label.gobj());
  if (attributes == nullptr) return {};
  std::string family;
  GSList* all = pango_attr_iterator_get_attrs(pango_attr_list_get_iterator(attributes));
  for (GSList* entry = all; entry != nullptr; entry = entry->next) {
    auto* attribute = static_cast<PangoAttribute*>(entry->data);
    if (family.empty() && attribute->klass->type == PANGO_ATTR_FONT_DESC) {
      // The type check makes this cast valid: an attribute of the font description type is a
      // PangoAttrFontDesc with the plain attribute as its first member.
      const char* name =
          pango_font_description_get_family(reinterpret_cast<PangoAttrFontDesc*>(attribute)->desc);
      // Copied at once, because the name belongs to the description, which goes when the list is
      // freed below.
      if (name != nullptr) family = name;
    }
  }
  // Both the list and the attributes in it belong to the caller, hence the destroy function for
  // each entry.
  g_slist_free_full(all, reinterpret_cast<GDestroyNotify>(pango_attribute_destroy));
  return family;
}

class SnippetViewsTest : public ::testing::Test {
 protected:
  // Runs once for the suite. No Gtk::Application is created that would set up gtkmm, so its
  // wrapper types are registered by hand before the first widget is made.
  static void SetUpTestSuite() {
    gtk_init();
    Gtk::init_gtkmm_internals();
  }

  // The members are initialised in the order of their declaration, and each of the first three
  // feeds the next: folder, defaults, settings. The process id in the folder name keeps test
  // processes that run side by side apart.
  SnippetViewsTest()
      : folder_(std::filesystem::temp_directory_path() /
                ("kestrow-snippet-views-" + std::to_string(::getpid()))),
        defaults_("test.snippetviews", folder_),
        settings_(defaults_) {
    kf::markMainThread();
    sources_ = std::make_shared<testing::FakeSnippetSources>();
    sources_->target = u"Plans";
    model_ = SnippetPreviewViewModel::create(sources_);
  }
  ~SnippetViewsTest() override {
    // The window goes first and takes the view along, while the settings and defaults the view
    // points to still exist. The folder is removed after that.
    window_.reset();
    std::filesystem::remove_all(folder_);
  }

  // Call this before show when the first drawing should already have rows. The note is stored with
  // date 1 each time, so a second call would change the text but not the date.
  void showNote(const kf::Text& text) {
    sources_->put(u"Plans", text);
    model_->update(u"", markup::PrefixMapping::defaultMapping(), {});
    kf::FakeMainLoopClock::settle();
  }
  // The window owns the managed view. It is presented and settled because row heights are known
  // only after GTK has allocated the widgets.
  SnippetPreviewView& show() {
    view_ = Gtk::make_managed<SnippetPreviewView>(model_, std::nullopt, &settings_, &defaults_);
    window_ = std::make_unique<Gtk::Window>();
    window_->set_default_size(300, 300);
    window_->set_child(*view_);
    window_->present();
    kf::FakeMainLoopClock::settle();
    return *view_;
  }

  std::filesystem::path folder_;
  kf::Defaults defaults_;
  rendered::RenderSettings settings_;
  std::shared_ptr<testing::FakeSnippetSources> sources_;
  std::shared_ptr<SnippetPreviewViewModel> model_;
  // Borrowed from the window, and valid until window_ is reset.
  SnippetPreviewView* view_ = nullptr;
  std::unique_ptr<Gtk::Window> window_;
};

// The note gives four rows: the task, the block's title, the task inside it and the code line. The
// title is thus at index 1 and the code at index 3.
TEST_F(SnippetViewsTest, showsTheTitleAndOneRowPerLine) {
  showNote(u"+ milk\n++ Packing\n+ socks\n++\n``\nlet x = a very long line of code that never fits "
           u"into the snippet row however wide it is\n``");
  SnippetPreviewView& view = show();
  EXPECT_EQ(view.shownTitle(), std::optional<std::string>("Plans"));
  ASSERT_EQ(view.shownRows().size(), 4U);

  // The task block's title: capitals in the task colour.
  SnippetRowView& title = *view.shownRows()[1];
  ASSERT_EQ(title.row().kind, SnippetRow::Kind::blockTitle);
  auto* titleLabel = dynamic_cast<Gtk::Label*>(title.content());
  ASSERT_NE(titleLabel, nullptr);
  EXPECT_EQ(titleLabel->get_text(), "PACKING");
  const themes::Theme& theme = themes::Theme::fallback();
  // Compared as drawn colours, so that both sides go through the same conversion.
  EXPECT_EQ(rendered::ui::drawn(blockTitleColor(theme, ItemType::task)),
            rendered::ui::drawn(theme.task));
  EXPECT_EQ(rendered::ui::drawn(blockTitleColor(theme, ItemType::code)),
            rendered::ui::drawn(theme.tertiary));

  // The code line: one line, cut with an ellipsis at the end.
  SnippetRowView& code = *view.shownRows()[3];
  auto* codeLabel = dynamic_cast<Gtk::Label*>(code.content());
  ASSERT_NE(codeLabel, nullptr);
  EXPECT_EQ(codeLabel->get_ellipsize(), Pango::EllipsizeMode::END);
  EXPECT_FALSE(codeLabel->get_wrap());
  // Widget heights are whole pixels, so the row height is rounded to the nearest one: 24.6 would
  // become 25.
  EXPECT_EQ(code.get_height(), static_cast<int>(code.rowHeight() + 0.5));
}

// The linked note is registered before the text is computed; otherwise the last line would resolve
// to nothing and remain an ordinary item.
TEST_F(SnippetViewsTest, loneLinksAreDrawnAsCompactCards) {
  sources_->links.setNotes({{.path = u"Work/Elsewhere", .title = u"Elsewhere"}});
  showNote(u"+ milk\nhttps://example.org/some/long/path\n[[Elsewhere]]");
  SnippetPreviewView& view = show();
  ASSERT_EQ(view.shownRows().size(), 3U);

  SnippetRowView& link = *view.shownRows()[1];
  ASSERT_EQ(link.row().kind, SnippetRow::Kind::linkCard);
  auto* linkCard = dynamic_cast<linkpreview::ui::LinkPreviewCard*>(link.content());
  ASSERT_NE(linkCard, nullptr);
  EXPECT_EQ(linkCard->url(), "https://example.org/some/long/path");
  // Compact: one row with the host, nothing asked of the network.
  EXPECT_FALSE(linkCard->isLoadRunning());
  EXPECT_EQ(labelTexts(*linkCard), std::vector<std::string>{"example.org"});

  SnippetRowView& note = *view.shownRows()[2];
  ASSERT_EQ(note.row().kind, SnippetRow::Kind::noteCard);
  auto* noteCard = dynamic_cast<notepreview::ui::NotePreviewCard*>(note.content());
  ASSERT_NE(noteCard, nullptr);
  // The card keeps the path to identify its note, although its label shows the title.
  EXPECT_EQ(noteCard->model().vaultPath, note.row().target);
  EXPECT_EQ(noteCard->model().fragment, std::nullopt);
  // The linked note's title, not its path.
  EXPECT_EQ(labelTexts(*noteCard), std::vector<std::string>{"Elsewhere"});
  for (SnippetRowView* row : {&link, &note}) {
    EXPECT_EQ(row->get_height(), static_cast<int>(row->rowHeight() + 0.5));
  }
}

// With content fonts on, code is monospaced whatever the rendered family is. With them off, it
// follows the rendered family like other text, as the Serif case shows.
TEST_F(SnippetViewsTest, codeLinesUseTheContentMonospacedFont) {
  struct Case {
    const char* name;
    bool contentSpecificFonts;
    std::string renderedFamily;
    std::string expectedFamily;
  };
  const Case cases[] = {
      {.name = "content fonts on",
       .contentSpecificFonts = true,
       .renderedFamily = "Serif",
       .expectedFamily = "monospace"},
      {.name = "content fonts off",
       .contentSpecificFonts = false,
       .renderedFamily = "Serif",
       .expectedFamily = "Serif"},
      {.name = "off, system font",
       .contentSpecificFonts = false,
       .renderedFamily = "",
       .expectedFamily = "sans-serif"},
  };
  showNote(u"``\nlet x = 1\n``");
  SnippetPreviewView& view = show();
  // One view serves all cases, so each pass also tests that a settings change reaches a view
  // already on screen. The row is fetched anew every time, since no row pointer should be relied
  // on across such a change.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    settings_.useContentSpecificFonts.set(c.contentSpecificFonts);
    settings_.renderedFontFamily.set(c.renderedFamily);
    kf::FakeMainLoopClock::settle();
    ASSERT_EQ(view.shownRows().size(), 1U);
    auto* code = dynamic_cast<Gtk::Label*>(view.shownRows()[0]->content());
    ASSERT_NE(code, nullptr);
    EXPECT_EQ(code->get_text(), "let x = 1");
    EXPECT_EQ(fontFamilyOf(*code), c.expectedFamily);
  }
}

// The new size arrives through the settings alone, without an update of the model. Both rows have
// to grow, not just the first.
TEST_F(SnippetViewsTest, everyRowFollowsTheRenderedFontSize) {
  showNote(u"+ milk\n+ eggs");
  SnippetPreviewView& view = show();
  const double before = view.shownRows().front()->rowHeight();
  settings_.renderedFontSize.set(20);
  kf::FakeMainLoopClock::settle();
  ASSERT_EQ(view.shownRows().size(), 2U);
  for (SnippetRowView* row : view.shownRows()) EXPECT_GT(row->rowHeight(), before);
}

// The tasks are hidden before the note is computed, so the view opens with the notice. Losing the
// target later must swap the notice in the same view.
TEST_F(SnippetViewsTest, noticesStandInForRows) {
  sources_->defaultLayout.categories.hidden = {u"task"};
  showNote(u"+ milk");
  SnippetPreviewView& view = show();
  EXPECT_EQ(view.shownNotice(), std::optional<std::string>("Note is empty"));
  EXPECT_TRUE(view.shownRows().empty());
  sources_->target.reset();
  model_->update(u"", markup::PrefixMapping::defaultMapping(), {});
  kf::FakeMainLoopClock::settle();
  EXPECT_EQ(view.shownNotice(), std::optional<std::string>("No note selected"));
}

// Builds the row without a view or model. The callout id matches no definition, and the row must
// fall back to the plain text item instead of having no content.
TEST_F(SnippetViewsTest, aCalloutWithoutItsDefinitionIsDrawnPlain) {
  auto environment = std::make_shared<rendered::ui::SectionEnvironment>();
  // The environment points to the fixture's settings and defaults, which outlive the row and the
  // environment itself.
  environment->context.settings = &settings_;
  environment->defaults = &defaults_;
  const auto callout = document::ItemNode::make(
      {.type = ItemType::callout,
       .content = {.rawText = u"careful", .segments = {{formatting::InlineSegment::Literal{u"careful"}}}},
       .range = document::SourceRange::onLine(0, 0, 7),
       .calloutId = kf::Text(u"no-such-callout")});
  SnippetRowView row(SnippetRow::item(callout, 1, 0), 25, environment);
  ASSERT_NE(row.content(), nullptr);
  EXPECT_EQ(row.content()->get_name(),
            rendered::ui::itemViewName(rendered::ItemViewKind::plainTextItem));
}

// The snippet, input and preview are empty boxes, so the shares follow from the preferences and
// not from what the children ask for.
TEST_F(SnippetViewsTest, theBodyLayoutSharesTheOfferedHeight) {
  auto* snippet = Gtk::make_managed<Gtk::Box>();
  auto* input = Gtk::make_managed<Gtk::Box>();
  auto* preview = Gtk::make_managed<Gtk::Box>();
  std::vector<double> told;
  auto* layout = Gtk::make_managed<CaptureBarBodyLayout>(
      CaptureBarBodyLayout::Preferences{.inputPreferredHeight = 40,
                                        .snippetPreferredHeight = 30,
                                        .previewRowMaxHeight = 24},
      kf::Rgba{0.5, 0.5, 0.5, 1}, [&](double height) { told.push_back(height); }, *snippet,
      *input, *preview);
  window_ = std::make_unique<Gtk::Window>();
  window_->set_default_size(400, 200);
  window_->set_child(*layout);
  window_->present();
  kf::FakeMainLoopClock::settle();
  // The expected shares are worked out from the height really allocated, as the window may not
  // give the layout the full 200.
  const int height = layout->get_height();
  ASSERT_GT(height, 0);
  EXPECT_EQ(layout->shares(), shareCaptureBarHeight(height, 40, 30, 24));
  EXPECT_TRUE(layout->isSeamShown());
  ASSERT_FALSE(told.empty());
  EXPECT_EQ(told.back(), height);
  const std::size_t calls = told.size();
  // Forces another allocation at an unchanged height. Reporting it again could feed a loop in
  // which the listener's reaction causes the next allocation.
  layout->queue_allocate();
  kf::FakeMainLoopClock::settle();
  EXPECT_EQ(told.size(), calls);  // the same height is not told again

  // Without a snippet there is nothing to set apart from the input, so the seam has to go. It may
  // take several turns of the main loop, hence the wait on a condition.
  layout->setPreferences({.inputPreferredHeight = 40, .snippetPreferredHeight = 0,
                          .previewRowMaxHeight = 24});
  EXPECT_TRUE(kf::turnMainLoopUntil([&] { return !layout->isSeamShown(); }, 5));
  EXPECT_EQ(layout->shares().snippet, 0);
}

// A custom container has to unparent its children when it is disposed; GTK warns about a widget
// finalised with children left. Both containers here are made with managed children and checked
// for that.
TEST_F(SnippetViewsTest, managedContainersHaveNoChildLeftOnceDisposed) {
  auto environment = std::make_shared<rendered::ui::SectionEnvironment>();
  environment->context.settings = &settings_;
  environment->defaults = &defaults_;
  const auto item = document::ItemNode::make(
      {.type = ItemType::plainText,
       .content = {.rawText = u"milk", .segments = {{formatting::InlineSegment::Literal{u"milk"}}}},
       .range = document::SourceRange::onLine(0, 0, 4)});
  // The widgets are made by a function so that each comes into being inside its own pass and
  // trace.
  struct Case {
    const char* name;
    std::function<Gtk::Widget*()> make;
  };
  const Case cases[] = {
      {.name = "a snippet row",
       .make = [&]() -> Gtk::Widget* {
         return Gtk::make_managed<SnippetRowView>(SnippetRow::item(item, 1, 0), 25, environment);
       }},
      {.name = "the body layout",
       .make = [&]() -> Gtk::Widget* {
         // Default preferences, no seam colour and an empty callback are enough, since this case
         // is never shown in a window.
         return Gtk::make_managed<CaptureBarBodyLayout>(
             CaptureBarBodyLayout::Preferences{}, std::nullopt, [](double) {},
             *Gtk::make_managed<Gtk::Box>(), *Gtk::make_managed<Gtk::Box>(),
             *Gtk::make_managed<Gtk::Box>());
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Gtk::Widget* widget = c.make();
    // A managed widget starts with a floating reference and has no parent here to claim it, so the
    // test takes ownership.
    g_object_ref_sink(widget->gobj());
    // Makes sure there was a child to begin with; a container that was empty from the start would
    // pass the next check for the wrong reason.
    ASSERT_NE(gtk_widget_get_first_child(widget->gobj()), nullptr);
    EXPECT_FALSE(kestrow::testing::hadChildrenWhenDisposed(widget->gobj()));
  }
}

}  // namespace
}  // namespace kestrow::capture::ui
