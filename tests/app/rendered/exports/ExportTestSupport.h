/*
 * Gives the export tests a note that has passed through the real sync and rebuild, together with
 * settings and a context of fixed values. A test calls loadNote, then hands the instance and a
 * testContext to the export it checks. To vary one setting it changes the result of testSettings
 * and passes that in.
 */
#pragma once

#include <memory>

#include "app/rendered/exports/ExportEnvironment.h"
#include "app/rendered/exports/RenderedMarkdown.h"
#include "app/rendered/instance/NoteRenderInstance.h"
#include "app/sync/SyncEngine.h"
#include "core/markup/CalloutStore.h"

namespace kestrow::rendered::test {

// A note synced through the sync engine (so directives resolve) and rebuilt into an instance.
struct LoadedNote {
  // Kept beside the instance so that a test can read the document directly or rebuild from the
  // same nodes.
  sync::SyncResult result;
  std::shared_ptr<NoteRenderInstance> instance;
};

inline LoadedNote loadNote(kf::TextView text) {
  // The engine lasts only for this call; tests work with the result and the instance afterwards.
  sync::SyncEngine engine{markup::PrefixMapping::defaultMapping(), [] { return nullptr; },
                          [] { return nullptr; }};
  LoadedNote note{.result = engine.syncSynchronous(u"n", text, {}, {}, std::nullopt),
                  .instance = std::make_shared<NoteRenderInstance>()};
  note.instance->deps = RenderDependencies{};
  (void)note.instance->rebuild({.nodes = note.result.nodes,
                                .document = note.result.document,
                                .footnotePairs = note.result.footnotePairs});
  return note;
}

// Settings as a fresh install has them, with typography off unless asked and a fixed locale.
inline ExportSettings testSettings(bool smartTypography = false) {
  // The same locale fills both fields below, so the expected quotes and dashes do not depend on
  // the machine that runs the tests.
  const auto locale = formatting::TypographyLocale::from("en_US");
  return ExportSettings{.smartTypography = smartTypography,
                        .calloutDefinitions = markup::CalloutStore::builtInDefinitions(),
                        .prefixMapping = markup::PrefixMapping::defaultMapping(),
                        .lockedTypes = {},
                        .blocksDisabled = false,
                        .allowRemoteMedia = true,
                        .locale = locale,
                        .systemLocale = locale};
}

inline RenderedExportContext testContext(ExportSettings settings = testSettings()) {
  return {.settings = std::move(settings),
          .vaultURL = std::filesystem::path("/vault"),
          .services = {.mathInputConvention = math::MathInputConvention::canonical}};
}

}  // namespace kestrow::rendered::test
