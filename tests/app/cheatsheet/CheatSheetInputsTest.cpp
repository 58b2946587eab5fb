/*
 * Checks that the sheet's inputs signal `changed` once per write to a setting the sheet reads,
 * whether the write goes straight into the key-value store or through a typed settings object. The
 * settings objects share one in-memory store, and a lambda counts the signals. The count is read
 * right after each write, so the signal has to arrive before the setter returns.
 */
#include <gtest/gtest.h>

#include "app/cheatsheet/CheatSheetInputs.h"
#include "app/rendered/settings/LocaleSettings.h"
#include "app/rendered/settings/RenderSettings.h"
#include "core/markup/ParseSettings.h"
#include "platform/base/Defaults.h"

namespace kestrow::cheatsheet {
namespace {

struct Sources {
  // Has to stay the first member: members are initialised in declaration order, and the other
  // three are constructed from it.
  kf::Defaults store{"", {}};  // in memory
  markup::ParseSettings parse{store};
  rendered::RenderSettings render{store};
  rendered::LocaleSettings locale{store};
};

TEST(CheatSheetInputs, announcesAChangeOfWhatTheSheetReads) {
  Sources sources;
  CheatSheetInputs inputs(sources.store, sources.render, sources.parse, sources.locale);
  int changes = 0;
  inputs.changed.connect([&] { ++changes; });

  sources.store.set("disabledPrefixes", kf::PlistValue("[\"task\"]"));
  EXPECT_EQ(changes, 1);
  EXPECT_EQ(inputs.snapshot(markup::PrefixMapping::defaultMapping(), themes::Theme::fallback())
                .disabledTypes(),
            markup::ItemTypeSet{markup::ItemType::task});
  sources.store.set("calloutDefinitions", kf::PlistValue("[]"));
  sources.store.set("prefixMapping", kf::PlistValue("{}"));
  EXPECT_EQ(changes, 3);
  sources.parse.setMultiLineBlocksDisabled(true);
  EXPECT_EQ(changes, 4);
  EXPECT_TRUE(inputs.snapshot(markup::PrefixMapping::defaultMapping(), themes::Theme::fallback())
                  .multiLineBlocksDisabled);
  sources.render.renderedFontSize.set(20);
  sources.render.renderedFontFamily.set("Serif");
  sources.locale.timeStyleRaw.set("short");
  EXPECT_EQ(changes, 7);

  // Keys the sheet does not read stay quiet.
  sources.store.set("editorPaperStyle", kf::PlistValue("lined"));
  EXPECT_EQ(changes, 7);
}

TEST(CheatSheetInputs, fallsSilentOnceGone) {
  Sources sources;
  int changes = 0;
  {
    CheatSheetInputs inputs(sources.store, sources.render, sources.parse, sources.locale);
    inputs.changed.connect([&] { ++changes; });
  }
  // `inputs` is destroyed by now while the store and settings live on, so a subscription left
  // behind would call into a dead object.
  sources.store.set("disabledPrefixes", kf::PlistValue("[]"));
  sources.render.renderedFontSize.set(20);
  EXPECT_EQ(changes, 0);
}

}  // namespace
}  // namespace kestrow::cheatsheet
