#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/editor/EditorViewModel.h"
#include "app/editor/bridge/BridgeEditEventTranslator.h"
#include "app/shortcuts/ShortcutStore.h"
#include "app/themes/SystemColors.h"
#include "app/themes/Theme.h"
#include "app/window/host/BridgeWindowEditorHost.h"
#include "core/markup/ItemType.h"
#include "platform/base/Defaults.h"
#include "platform/base/MainLoop.h"
#include "tests/app/editor/host/RecordingHostBridge.h"
#include "tests/app/editor/spelling/FakeSpellCheckEngine.h"

namespace kestrow::window {
namespace {

using editor::InboundMessage;
using editor::testing::RecordingHostBridge;

class NoLauncher : public editor::LinkLauncher {
 public:
  void open(const std::string&) override {}
};

// The real editor host built through the window's factory over a recording page, with a real
// editor view model attached to it the way the window attaches it.
class BridgeWindowEditorHostTest : public ::testing::Test {
 protected:
  BridgeWindowEditorHostTest() {
    factory = makeBridgeEditorHostFactory(
        [this] {
          auto [stream, sender] = kf::makeStream<InboundMessage>();
          page = std::move(sender);
          ++environmentsMade;
          return editor::EditorHostEnvironment{
              .bridge = bridge,
              .inbound = std::move(stream),
              .spellEngine = std::make_shared<editor::testing::FakeSpellCheckEngine>(),
              .linkLauncher = std::make_shared<NoLauncher>(),
              .settings = &settings,
              .themeProvider = [] { return themes::Theme::fallback(); },
              .themeChanged = &themeChanged,
              .systemColors = &systemColors,
              .shortcutStore = &shortcutStore,
              .uptime = [] { return 10.0; },
          };
        },
        [this](const std::shared_ptr<BridgeWindowEditorHost>& host) { created = host; });
  }

  void send(InboundMessage message) {
    page->send(std::move(message));
    kf::FakeMainLoopClock::settle();
  }

  kf::FakeMainLoopClock mainLoop;
  kf::Defaults settings{"", "/nonexistent"};
  shortcuts::ShortcutStore shortcutStore{settings};
  themes::SystemColors systemColors;
  sigc::signal<void()> themeChanged;
  std::shared_ptr<RecordingHostBridge> bridge = std::make_shared<RecordingHostBridge>();
  std::optional<kf::StreamSender<InboundMessage>> page;
  int environmentsMade = 0;
  std::shared_ptr<BridgeWindowEditorHost> created;
  EditorHostFactory factory;
};

TEST_F(BridgeWindowEditorHostTest, theViewModelDrivesTheRealHostsTranslatorAndServices) {
  bool titleReported = false;
  EditorHostProviders providers;
  providers.onNoteTitleChanged = [&](const kf::Text&) { titleReported = true; };
  const auto windowHost = factory(markup::PrefixMapping::defaultMapping(), providers);
  ASSERT_TRUE(windowHost);
  EXPECT_EQ(created, windowHost) << "the window's pane is told the host it built";
  EXPECT_EQ(environmentsMade, 1);

  const auto pageHost = windowHost->pageHost();
  ASSERT_TRUE(pageHost);
  EXPECT_EQ(pageHost->translator().get(), &created->host()->translator());
  EXPECT_EQ(windowHost->pageHost(), pageHost) << "one page host per window host";

  const auto viewModel = editor::EditorViewModel::create();
  viewModel->attachBridgeHost(pageHost);
  send(InboundMessage{editor::EditorReady{}});
  bridge->calls.clear();

  // A sync reaches the host's services: the first action-line list after the page is ready is
  // always sent.
  viewModel->setNoteVaultPath(u"Plan");
  viewModel->setText(u"# Plan\n- item\n[[Nowhere]]");
  mainLoop.advance(2);
  EXPECT_EQ(bridge->count("setActionLineResolutions"), 1u);

  // The page's title edit comes back through the providers the window gave.
  editor::NoteTitleChangedPayload title;
  title.title = u"Renamed";
  send(InboundMessage{title});
  EXPECT_TRUE(titleReported);
  mainLoop.advance(10);
}

TEST_F(BridgeWindowEditorHostTest, scrollingAndANewPrefixMappingReachTheHost) {
  const auto windowHost = factory(markup::PrefixMapping::defaultMapping(), {});
  ASSERT_TRUE(windowHost);
  windowHost->scrollEditorTo(12);
  ASSERT_EQ(bridge->viewCommands.size(), 1u);

  auto mapping = markup::PrefixMapping::defaultMapping();
  const kf::Text before = mapping.prefixForType(markup::ItemType::task);
  ASSERT_FALSE(before.empty());
  ASSERT_TRUE(mapping.setPrefixForType(u"'", markup::ItemType::task));
  windowHost->replacePrefixMapping(mapping);
  EXPECT_EQ(created->host()->prefixMapping.prefixForType(markup::ItemType::task), u"'");
  EXPECT_EQ(windowHost->pageHost()->services().currentPrefixMapping().prefixForType(
                markup::ItemType::task),
            u"'");
}

TEST_F(BridgeWindowEditorHostTest, theWindowsPageCommandsReachThePage) {
  const auto windowHost = factory(markup::PrefixMapping::defaultMapping(), {});
  ASSERT_TRUE(windowHost);
  std::vector<std::string> order;
  created->focusPage = [&] { order.push_back("focusPage"); };
  windowHost->focusTitle();
  windowHost->pasteText(u"pasted");
  windowHost->invokeConfigurableCommand("toggleItalic");
  // No clipboard in this environment: Paste and Match Style has nothing to paste.
  windowHost->pastePlainText();
  order.insert(order.end(), bridge->calls.begin(), bridge->calls.end());
  EXPECT_EQ(order, (std::vector<std::string>{"focusPage", "focusTitle", "pasteText",
                                             "invokeConfigurableCommand"}));
  EXPECT_EQ(bridge->pasted, std::vector<kf::Text>{u"pasted"});
  EXPECT_EQ(bridge->commands, std::vector<std::string>{"toggleItalic"});
}

TEST_F(BridgeWindowEditorHostTest, noPageConnectionBuildsNoHost) {
  const EditorHostFactory withoutPage = makeBridgeEditorHostFactory(
      [] { return editor::EditorHostEnvironment{}; },
      [this](const std::shared_ptr<BridgeWindowEditorHost>& host) { created = host; });
  EXPECT_FALSE(withoutPage(markup::PrefixMapping::defaultMapping(), {}));
  EXPECT_FALSE(created);
}

}  // namespace
}  // namespace kestrow::window
