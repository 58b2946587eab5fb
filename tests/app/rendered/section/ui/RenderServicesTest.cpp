/*
 * Builds item, group and heading views with the application's render services and checks which
 * widgets appear, what they show and what they copy. Test items go either straight through
 * dispatchItemView and makeItemView, or into a CategoryGroup shown by a CategoryGroupView, whose
 * widget tree is then searched by type. The fixture's settings, defaults and recording pasteboard
 * are shared by pointer with the environment that the views read, so a test changes a setting
 * first and builds or activates a view afterwards. Work that finishes later, such as highlighting,
 * table layout and heading copies, needs the main loop to turn before it is checked.
 */
#include <filesystem>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <gtkmm/init.h>
#include <gtkmm/label.h>
#include <gtkmm/window.h>

#include "app/clipboard/linux/GdkPasteboardWriter.h"
#include "app/editor/NoteSessionState.h"
#include "app/rendered/mathtimers/ui/MathViews.h"
#include "app/rendered/mathtimers/ui/TimerViews.h"
#include "app/rendered/richblock/ui/CardViews.h"
#include "app/rendered/rows/Pasteboard.h"
#include "app/rendered/section/ItemDispatch.h"
#include "app/rendered/section/ui/BlockHosts.h"
#include "app/rendered/section/ui/CategoryGroupView.h"
#include "app/rendered/section/ui/CategoryItemViews.h"
#include "app/rendered/section/ui/CopyableItem.h"
#include "app/rendered/section/ui/GdkCopyPasteboard.h"
#include "app/rendered/section/ui/RenderServices.h"
#include "app/rendered/section/ui/SectionEnvironment.h"
#include "app/rendered/section/ui/SectionViews.h"
#include "app/rendered/settings/RenderSettings.h"
#include "app/rendered/tables/ui/TableBlockGridView.h"
#include "app/timers/TimerTickClock.h"
#include "core/document/ItemNode.h"
#include "core/markup/CalloutStore.h"
#include "core/markup/ParseSettings.h"
#include "core/markup/PrefixMapping.h"
#include "platform/base/Clock.h"
#include "platform/base/Defaults.h"
#include "platform/base/MainLoop.h"
#include "platform/base/Paths.h"
#include "tests/app/rendered/RenderedTestItems.h"

namespace kestrow::rendered::ui {
namespace {

using markup::ItemType;
using test::ItemSpec;
using test::makeItem;

// Keeps each copy with its format, in the order written, instead of touching the display's
// clipboard. The fixture gives the same object to the render services and to the section
// environment, so copies made through either one land in this list.
class ContentsPasteboard final : public CopyPasteboard {
 public:
  struct Copy {
    kf::Text text;
    CopyFormat format = CopyFormat::markdown;
  };
  void write(const kf::Text& text, CopyFormat format) override {
    copies.push_back({.text = text, .format = format});
  }
  std::vector<Copy> copies;
};

// Visits a widget before its children and the children in sibling order, so results come out in
// tree order. The next sibling is read only after a child's whole subtree was visited, so the
// action must not remove widgets from the tree.
void walk(Gtk::Widget& widget, const std::function<void(Gtk::Widget&)>& action) {
  action(widget);
  for (Gtk::Widget* child = widget.get_first_child(); child != nullptr;
       child = child->get_next_sibling()) {
    walk(*child, action);
  }
}

// Matches by dynamic_cast, so subclasses of T count, as does the root itself, and the search goes
// on inside a match. The pointers are borrowed from the tree and last only as long as its widgets
// do.
template <typename T>
std::vector<T*> findAll(Gtk::Widget& root) {
  std::vector<T*> found;
  walk(root, [&](Gtk::Widget& widget) {
    if (auto* typed = dynamic_cast<T*>(&widget)) found.push_back(typed);
  });
  return found;
}

// The items become chunks before they reach the group: items given the same group name can form
// one block, as the code, table and math tests rely on.
CategoryGroupPtr groupWith(const std::vector<ItemNodePtr>& nodes) {
  auto group = std::make_shared<CategoryGroup>(
      CategoryGroup::Init{.id = u"group", .sortTier = SortTier::inline_});
  group->setChunkNodes(makeChunks(nodes, markup::TableFormat::kestrow));
  return group;
}

// The distinct foreground colours of a label's Pango attributes.
size_t foregroundColours(GtkLabel* label) {
  std::set<std::tuple<guint16, guint16, guint16>> colours;
  PangoAttrList* attributes = gtk_label_get_attributes(label);
  if (attributes == nullptr) return 0;
  // The label keeps its attribute list, but this call returns a new list of copied attributes,
  // which is why each attribute and the list itself are freed below.
  GSList* list = pango_attr_list_get_attributes(attributes);
  for (GSList* entry = list; entry != nullptr; entry = entry->next) {
    auto* attribute = static_cast<PangoAttribute*>(entry->data);
    // The type must be checked before the cast: only colour attributes have the PangoAttrColor
    // layout. Equal colours collapse in the set, so ten keywords in one colour count as one.
    if (attribute->klass->type == PANGO_ATTR_FOREGROUND) {
      const PangoColor colour = reinterpret_cast<PangoAttrColor*>(attribute)->color;
      colours.insert({colour.red, colour.green, colour.blue});
    }
  }
  g_slist_free_full(list, reinterpret_cast<GDestroyNotify>(pango_attribute_destroy));
  return colours.size();
}

// Owns all that the views point to: the environment holds plain pointers to the settings, defaults
// and pasteboard here, and the services one to the tick clock. These members must therefore
// outlive each view a test builds.
class RenderServicesTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    gtk_init();
    Gtk::init_gtkmm_internals();
  }

  // Members are initialised in the order they are declared, and here each needs the one before:
  // the defaults live in the folder and the settings read the defaults. The process id in the
  // folder's name keeps test processes running side by side from sharing stored values.
  RenderServicesTest()
      : folder_(std::filesystem::temp_directory_path() /
                ("kestrow-render-services-" + std::to_string(::getpid()))),
        defaults_("test.renderservices", folder_),
        settings_(defaults_),
        tick_(kf::Date::now()) {
    // Works on a copy of the application's services so that the pasteboard can be replaced; the
    // result is then kept as const and shared with the environment.
    auto services = std::make_shared<RenderServices>(*makeApplicationRenderServices(&tick_));
    services->pasteboard = &pasteboard_;
    services_ = services;
    environment_ = std::make_shared<SectionEnvironment>();
    environment_->context.settings = &settings_;
    environment_->context.currentNoteVaultPath = u"Notes/A.kestrow";
    environment_->defaults = &defaults_;
    environment_->pasteboard = &pasteboard_;
    environment_->services = services_;
    environment_->richBlocks = services_->richBlocks;
  }
  ~RenderServicesTest() override { std::filesystem::remove_all(folder_); }

  // Each call replaces the window of the call before. Settling the main loop lets work queued by
  // presenting run before the test looks at the widget.
  void show(Gtk::Widget& widget) {
    window_ = std::make_unique<Gtk::Window>();
    window_->set_default_size(600, 400);
    window_->set_child(widget);
    window_->present();
    kf::FakeMainLoopClock::settle();
  }

  // Declared first, so the test resources are in place before any other member is built and until
  // the last one is gone.
  kf::ScopedFolderOverride resources_{kf::Folder::resources, KESTROW_TEST_RESOURCES_DIR};
  std::filesystem::path folder_;
  kf::Defaults defaults_;
  RenderSettings settings_;
  timers::TimerTickClock tick_;
  ContentsPasteboard pasteboard_;
  std::shared_ptr<const RenderServices> services_;
  std::shared_ptr<SectionEnvironment> environment_;
  std::unique_ptr<Gtk::Window> window_;
};

// Every kind is drawn by its own view, never by the plain label (a media item of this text is
// missing media, shown by its card).
TEST_F(RenderServicesTest, noItemKindWithABuiltViewFallsBackToAPlainLabel) {
  // Gathers the kinds reached over both passes, full and compact. Some kinds come up in only one
  // of them, so the check for completeness has to wait until both are done.
  std::set<ItemViewKind> seen;
  for (const bool compact : {false, true}) {
    environment_->context.isCompactMediaPreview = compact;
    for (const ItemType type : markup::allItemTypes()) {
      // A callout is the one type given a callout id here, naming the built-in highlight
      // definition that the default store can look up.
      const auto node =
          makeItem({.type = type,
                    .text = type == ItemType::callout ? u"note" : u"some text",
                    .calloutId = type == ItemType::callout ? std::optional<kf::Text>(u"highlight")
                                                           : std::nullopt});
      const ItemViewChoice choice =
          dispatchItemView(*node, 1, compact, markup::CalloutStore::defaultStore());
      SCOPED_TRACE(std::string(itemViewName(choice.kind)) + " for " +
                   kf::toUtf8(markup::rawValue(type)));
      seen.insert(choice.kind);
      Gtk::Widget* view = makeItemView(choice, node, *environment_);
      // The empty kind is the only one allowed to give no widget, so it leaves the pass before the
      // null check and the handover of ownership.
      if (choice.kind == ItemViewKind::empty) {
        EXPECT_EQ(view, nullptr);
        continue;
      }
      ASSERT_NE(view, nullptr);
      // Managed widgets without a parent are ours to drop.
      const auto owned = std::unique_ptr<Gtk::Widget>(view);
      EXPECT_EQ(dynamic_cast<Gtk::Label*>(view), nullptr);
    }
  }
  // Every view kind was reached, so the table above covers the whole dispatch.
  for (const ItemViewKind kind :
       {ItemViewKind::taskItem, ItemViewKind::calloutItem, ItemViewKind::bulletItem,
        ItemViewKind::numberedItem, ItemViewKind::codeBlock, ItemViewKind::plainTextItem,
        ItemViewKind::mediaItem, ItemViewKind::mathItem, ItemViewKind::timerItem,
        ItemViewKind::horizontalRule, ItemViewKind::compactHeadingRow,
        ItemViewKind::compactDirectiveRow, ItemViewKind::compactMetadataRow,
        ItemViewKind::footnoteDefinitionItem, ItemViewKind::empty}) {
    // The list is written by hand: a new view kind is checked for being reached only once it is
    // added here.
    EXPECT_TRUE(seen.contains(kind)) << itemViewName(kind);
  }
}

TEST_F(RenderServicesTest, mediaItemsAreDrawnByTheirKindsViews) {
  // No video file is there, so no player starts (the player's own tests play one).
  environment_->context.vaultURL = folder_ / "vault";
  struct Case {
    const char16_t* text;
    bool allowRemoteMedia;
    bool compact;
    std::string view;
  };
  // The view depends on the text, the remote setting and compactness together. With remote media
  // off, a remote image becomes a placeholder while a remote video keeps its video view, and
  // clip.webm is a videoItem in full but a compactMediaRow in a compact preview.
  const std::vector<Case> cases = {
      {u"clip.webm", true, false, "videoItem"},
      {u"https://x.org/v.mp4", false, false, "videoItem"},
      {u"'/x/Pic.JPG'", true, false, "brokenMediaPlaceholder"},
      {u"gone.png", true, false, "brokenMediaPlaceholder"},
      {u"https://x.org/a.png", false, false, "remoteMediaPlaceholder"},
      {u"https://x.org/page", true, false, "linkPreviewCard"},
      {u"clip.webm", true, true, "compactMediaRow"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(kf::toUtf8(c.text));
    // Set in every pass, because the settings object is shared and would otherwise carry the value
    // of the case before.
    settings_.allowRemoteMedia.set(c.allowRemoteMedia);
    environment_->context.isCompactMediaPreview = c.compact;
    const auto node = makeItem({.type = ItemType::media, .text = c.text});
    const ItemViewChoice choice =
        dispatchItemView(*node, 1, c.compact, markup::CalloutStore::defaultStore());
    // The dispatch does not tell media kinds apart; the choice between them is made inside the
    // media view, so its first child is what the case looks at.
    ASSERT_EQ(choice.kind, ItemViewKind::mediaItem);
    Gtk::Widget* view = makeItemView(choice, node, *environment_);
    ASSERT_NE(view, nullptr);
    const auto owned = std::unique_ptr<Gtk::Widget>(view);
    // Every media item is one media item view, showing its kind's view inside.
    EXPECT_EQ(std::string(view->get_name()), "mediaItem");
    ASSERT_NE(view->get_first_child(), nullptr);
    EXPECT_EQ(std::string(view->get_first_child()->get_name()), c.view);
  }
}

TEST_F(RenderServicesTest, codeAndTableChunksAreDrawnByTheirViews) {
  // The two code items share group "c" and the two table items group "t", so four items should
  // come out as one code block and one table.
  const std::vector<ItemNodePtr> nodes{
      makeItem({.type = ItemType::code,
                .line = 1,
                .text = u"def greet(name):",
                .group = u"c",
                .blockHint = u"python"}),
      makeItem({.type = ItemType::code,
                .line = 2,
                .text = u"    return \"hello \" + name  # hi",
                .group = u"c",
                .blockHint = u"python"}),
      makeItem({.type = ItemType::table, .line = 5, .text = u"Date | Distance", .group = u"t"}),
      makeItem({.type = ItemType::table, .line = 6, .text = u"May 2 | 5.2 km", .group = u"t"}),
  };
  auto group = groupWith(nodes);
  CategoryGroupView view(group, environment_);
  show(view);

  const auto code = findAll<CodeBlockHost>(view);
  ASSERT_EQ(code.size(), 1u);
  GtkLabel* codeLabel = code[0]->view().codeLabel();
  // The words are there as soon as the view is shown, joined by a line break with their indent
  // kept; only the colours come later.
  EXPECT_EQ(std::string(gtk_label_get_text(codeLabel)),
            "def greet(name):\n    return \"hello \" + name  # hi");
  // The highlight arrives from the worker: keywords, strings and comments in their colours.
  EXPECT_TRUE(kf::turnMainLoopUntil([&] { return foregroundColours(codeLabel) >= 3; }, 20));

  const auto tables = findAll<TableBlockHost>(view);
  ASSERT_EQ(tables.size(), 1u);
  const auto grids = findAll<tables::ui::TableBlockGridView>(view);
  ASSERT_EQ(grids.size(), 1u);
  // Built once the grid has its width, after the first allocation.
  ASSERT_TRUE(kf::turnMainLoopUntil([&] { return grids[0]->geometry().has_value(); }, 20));
  // The cells are the lines split at the bar, without the spaces around it: "May 2 | 5.2 km" gives
  // "5.2 km" as cell [1][1], and the heading line is row 0.
  const tables::TableCellStrings& cells = grids[0]->cells();
  ASSERT_EQ(cells.size(), 2u);
  EXPECT_EQ(cells[0][0].text(), u"Date");
  EXPECT_EQ(cells[1][1].text(), u"5.2 km");
  EXPECT_GT(grids[0]->get_height(), 0);
}

TEST_F(RenderServicesTest, aCodeLineInANamedBlockCopiesOnAClick) {
  settings_.copyFormatRaw.set("markdown");
  auto group = groupWith({
      makeItem({.type = ItemType::task,
                .line = 1,
                .text = u"ask",
                .group = u"b",
                .blockName = u"Later"}),
      makeItem({.type = ItemType::code,
                .line = 2,
                .text = u"print(1)",
                .group = u"b",
                .blockName = u"Later"}),
  });
  CategoryGroupView view(group, environment_);
  show(view);
  const auto code = findAll<CodeBlockHost>(view);
  ASSERT_EQ(code.size(), 1u);
  // The copying widget is the direct parent of the code host. With no primary tap set on it,
  // activating it copies the line.
  auto* copy = dynamic_cast<CopyableItem*>(code[0]->get_parent());
  ASSERT_NE(copy, nullptr);
  EXPECT_FALSE(copy->hasPrimaryTap());
  copy->activate();
  ASSERT_EQ(pasteboard_.copies.size(), 1u);
  // The line copies as a code block of its own, without the block's name.
  EXPECT_EQ(pasteboard_.copies[0].text, u"```\nprint(1)\n```");
}

TEST_F(RenderServicesTest, mathBlocksMathItemsAndTimersAreDrawnByTheirViews) {
  const std::vector<ItemNodePtr> nodes{
      makeItem({.type = ItemType::math, .line = 1, .text = u"2 * 21"}),
      makeItem(
          {.type = ItemType::math, .line = 3, .text = u"1", .group = u"m", .blockHint = u"sum"}),
      makeItem(
          {.type = ItemType::math, .line = 4, .text = u"2", .group = u"m", .blockHint = u"sum"}),
      makeItem({.type = ItemType::timer, .line = 7, .text = u"10s"}),
  };
  auto group = groupWith(nodes);
  CategoryGroupView view(group, environment_);
  show(view);
  const auto items = findAll<MathItemView>(view);
  ASSERT_EQ(items.size(), 1u);
  EXPECT_EQ(items[0]->line().accessibilityLabel, u"Math: 2 * 21 = 42");
  const auto blocks = findAll<MathBlockView>(view);
  ASSERT_EQ(blocks.size(), 1u);
  EXPECT_EQ(blocks[0]->display().rows.size(), 2u);
  ASSERT_TRUE(blocks[0]->display().aggregate);
  EXPECT_EQ(blocks[0]->display().aggregate->accessibilityLabel, u"sum = 3 (2 values)");
  // The block copies as a whole.
  EXPECT_GE(findAll<CopyableItem>(view).size(), 2u);
  EXPECT_EQ(findAll<TimerItemView>(view).size(), 1u);
}

// Records the plain text that timers copy, which goes through the general pasteboard and not
// through the CopyPasteboard the fixture records.
class RecordingPlainPasteboard final : public Pasteboard {
 public:
  std::vector<std::string> writes;
  void writePlainText(std::string text) override { writes.push_back(std::move(text)); }
};

TEST_F(RenderServicesTest, timersInItemsAndTableCellsFollowTheUsersPrefixMapping) {
  markup::PrefixMapping remapped = markup::PrefixMapping::defaultMapping();
  // Asserted because a refused prefix would leave the default mapping in place, and the remapped
  // cases would then test nothing new.
  ASSERT_TRUE(remapped.setPrefixForType(u";", ItemType::timer));
  struct Case {
    const char* name;
    bool remap;
    const char16_t* cell;
    bool starts;
    std::string copiedLine;
  };
  // Inline timers are written with ":" whatever the timer prefix.
  const Case cases[] = {
      {"the built-in prefix", false, u"{: 5m}", true, ": 5m"},
      {"a remapped prefix", true, u"{: 5m}", true, "; 5m"},
      {"the remapped prefix opens no inline timer", true, u"{; 5m}", false, "; 5m"},
  };
  RecordingPlainPasteboard plain;
  setGeneralPasteboard(&plain);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The mapping is stored or removed before any view of this pass is built, and removing the key
    // brings back the built-in prefixes after a remapped case.
    if (c.remap) {
      defaults_.set(std::string(markup::prefixMappingKey),
                    kf::PlistValue(kf::toUtf8(remapped.rawValue())));
    } else {
      defaults_.remove(std::string(markup::prefixMappingKey));
    }
    // A new session for each case, so a timer started in one pass cannot satisfy or spoil the
    // check of the next.
    auto session = editor::NoteSessionState::create(std::nullopt, kf::systemClock());
    // The copy still points to the fixture's settings and defaults, but its session can be
    // replaced without changing the environment other code shares.
    auto environment = std::make_shared<SectionEnvironment>(*environment_);
    environment->context.noteSessionState = session;

    // A Ctrl-click on a duration timer copies its line under the user's prefix.
    plain.writes.clear();
    const auto timer = makeItem({.type = ItemType::timer, .line = 2, .text = u"5m"});
    Gtk::Widget* item =
        makeItemView(dispatchItemView(*timer, 1, false, markup::CalloutStore::defaultStore()),
                     timer, *environment);
    const auto owned = std::unique_ptr<Gtk::Widget>(item);
    auto* timerView = dynamic_cast<TimerItemView*>(item);
    ASSERT_NE(timerView, nullptr);
    // The outcome tells that the click copied; the comparison after it checks that exactly one
    // line was written, and with which prefix.
    EXPECT_EQ(timerView->model().click(true), TimerItemModel::ClickOutcome::copied);
    EXPECT_EQ(plain.writes, std::vector<std::string>{c.copiedLine});

    // A countdown in a table cell starts once the table is shown.
    const std::vector<ItemNodePtr> nodes{
        makeItem({.type = ItemType::table, .line = 5, .text = u"Step | Time", .group = u"t"}),
        makeItem({.type = ItemType::table,
                  .line = 6,
                  .text = kf::Text(u"Tea | ") + c.cell,
                  .group = u"t"}),
    };
    CategoryGroupView view(groupWith(nodes), environment);
    show(view);
    const editor::NoteSessionState::TimerKey key{
        .vaultPath = "Notes/A.kestrow", .lineNumber = 6, .content = "5m"};
    const auto started = [&] { return session->timerStartDates.get().contains(key); };
    // A start can be waited for, but its absence cannot: the loop is turned for a short while, and
    // then no timer at all may have started, not just this one.
    if (c.starts) {
      EXPECT_TRUE(kf::turnMainLoopUntil(started, 10));
    } else {
      (void)kf::turnMainLoopUntil(started, 0.3);
      EXPECT_TRUE(session->timerStartDates.get().empty());
    }
  }
  setGeneralPasteboard(nullptr);
}

TEST_F(RenderServicesTest, aCompactDirectiveRowWritesTheUsersPrefix) {
  markup::PrefixMapping remapped = markup::PrefixMapping::defaultMapping();
  ASSERT_TRUE(remapped.setPrefixForType(u";", ItemType::comment));
  struct Case {
    const char* name;
    bool remap;
    std::string text;
  };
  const Case cases[] = {
      {"the built-in prefix", false, "/ later"},
      {"a remapped prefix", true, "; later"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.remap) {
      defaults_.set(std::string(markup::prefixMappingKey),
                    kf::PlistValue(kf::toUtf8(remapped.rawValue())));
    } else {
      defaults_.remove(std::string(markup::prefixMappingKey));
    }
    auto environment = std::make_shared<SectionEnvironment>(*environment_);
    // Compactness is given twice, here for the view that is built and again as an argument to the
    // dispatch that chooses its kind; the two should agree.
    environment->context.isCompactMediaPreview = true;
    const auto comment = makeItem({.type = ItemType::comment, .line = 3, .text = u"later"});
    const auto owned = std::unique_ptr<Gtk::Widget>(
        makeItemView(dispatchItemView(*comment, 1, true, markup::CalloutStore::defaultStore()),
                     comment, *environment));
    ASSERT_NE(owned, nullptr);
    std::vector<std::string> texts;
    walk(*owned, [&](Gtk::Widget& widget) {
      if (auto* label = dynamic_cast<Gtk::Label*>(&widget)) {
        // Other labels in the row are passed over, so the comparison also fails if the directive's
        // text is missing or drawn twice.
        if (label->get_name() == "directiveText") texts.push_back(label->get_text());
      }
    });
    EXPECT_EQ(texts, std::vector<std::string>{c.text});
  }
}

TEST_F(RenderServicesTest, aCalloutIsACardWithItsTitle) {
  auto group = groupWith({makeItem({.type = ItemType::highlight, .text = u"Remember the milk"})});
  CategoryGroupView view(group, environment_);
  show(view);
  const auto cards = findAll<CalloutItemView>(view);
  ASSERT_EQ(cards.size(), 1u);
  // The name joins the callout's title and the item's words, so a highlight with no name of its
  // own reads as "Important".
  EXPECT_EQ(cards[0]->accessibilityLabel(), u"Important: Remember the milk");
}

TEST_F(RenderServicesTest, aSectionCopyIsItsTextInTheSettingsFormat) {
  settings_.copyFormatRaw.set("richText");
  auto section = std::make_shared<RenderedSection>(RenderedSection::Init{
      .id = u"s",
      .heading = u"Steps",
      .categoryGroups = {groupWith({makeItem({.type = ItemType::bullet, .text = u"first"})})}});
  SectionHeadingView heading(section, environment_, {});
  // Activating the row only queues the copy for a later turn of the main loop; without settling,
  // the pasteboard would still be empty at the next check.
  heading.activateRow();
  kf::FakeMainLoopClock::settle();
  ASSERT_EQ(pasteboard_.copies.size(), 1u);
  // The rich flavour is made from this Markdown text when it is written.
  const ContentsPasteboard::Copy& copy = pasteboard_.copies[0];
  EXPECT_EQ(copy.format, CopyFormat::richText);
  EXPECT_NE(copy.text.find(u"Steps"), kf::Text::npos) << kf::toUtf8(copy.text);
  EXPECT_NE(copy.text.find(u"first"), kf::Text::npos);

  // The same heading is activated again, which shows that a change of the setting reaches a
  // heading already built.
  settings_.copyFormatRaw.set("plain");
  heading.activateRow();
  kf::FakeMainLoopClock::settle();
  ASSERT_EQ(pasteboard_.copies.size(), 2u);
  EXPECT_EQ(pasteboard_.copies[1].format, CopyFormat::plainText);
}

TEST_F(RenderServicesTest, theDisplaysClipboardOffersTheRichFlavourBeforeTheText) {
  clipboard::GdkPasteboardWriter writer;
  clipboard::installCopyPasteboard(&writer, nullptr);
  GdkCopyPasteboard pasteboard;
  pasteboard.write(u"# Steps\n* first", CopyFormat::html);
  // The writer is needed only during the write. What it placed on the clipboard stays there after
  // it is uninstalled and is read below.
  clipboard::installCopyPasteboard(nullptr, nullptr);
  GdkClipboard* clipboard = gdk_display_get_clipboard(gdk_display_get_default());
  // Local means that this process owns the content, so its provider can be asked for a value
  // directly instead of through an asynchronous read.
  ASSERT_TRUE(gdk_clipboard_is_local(clipboard));
  gsize count = 0;
  const char* const* mimeTypes =
      gdk_content_formats_get_mime_types(gdk_clipboard_get_formats(clipboard), &count);
  ASSERT_GE(count, 2u);
  // The order matters because it states the preference of the source: a receiver that takes the
  // first type it knows should get the rich flavour.
  EXPECT_STREQ(mimeTypes[0], "text/html");
  EXPECT_TRUE(
      gdk_content_formats_contain_mime_type(gdk_clipboard_get_formats(clipboard), "text/plain"));
  GValue value = G_VALUE_INIT;
  g_value_init(&value, G_TYPE_STRING);
  ASSERT_TRUE(
      gdk_content_provider_get_value(gdk_clipboard_get_content(clipboard), &value, nullptr));
  // The plain flavour is the Markdown source exactly as it was written, even though the format
  // asked for was HTML.
  EXPECT_STREQ(g_value_get_string(&value), "# Steps\n* first");
  g_value_unset(&value);
}

}  // namespace
}  // namespace kestrow::rendered::ui
