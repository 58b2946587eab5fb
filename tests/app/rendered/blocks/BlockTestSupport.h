/*
 * Turns note text into rendered sections and builds the settings under which they are copied.
 * loadNote syncs the text and rebuilds a render instance from the result; a test then takes the
 * instance's sections and find directives and passes the directives to copyContext, which joins
 * them with a prefix mapping and plainSettings.
 */
#pragma once

#include <memory>

#include "app/rendered/blocks/CopySource.h"
#include "app/rendered/exports/ExportEnvironment.h"
#include "app/rendered/instance/NoteRenderInstance.h"
#include "app/sync/SyncEngine.h"
#include "core/document/ItemNode.h"
#include "core/markup/CalloutStore.h"
#include "tests/app/rendered/blocks/BlockTestItems.h"

namespace kestrow::rendered::test {

// A note synced through the sync engine (so completions and find directives resolve) and
// rebuilt into sections.
struct LoadedNote {
  sync::SyncResult result;
  std::shared_ptr<NoteRenderInstance> instance;
};

inline LoadedNote loadNote(kf::TextView text) {
  sync::SyncEngine engine{markup::PrefixMapping::defaultMapping(), [] { return nullptr; },
                          [] { return nullptr; }};
  LoadedNote note{.result = engine.syncSynchronous(u"n", text, {}, {}, std::nullopt),
                  .instance = std::make_shared<NoteRenderInstance>()};
  // The dependencies are set before rebuild, so the instance has them when its sections are made.
  note.instance->deps = RenderDependencies{};
  (void)note.instance->rebuild({.nodes = note.result.nodes,
                                .document = note.result.document,
                                .footnotePairs = note.result.footnotePairs});
  return note;
}

// Smart typography is off so that quotes and dashes in a copy can be compared with the source as
// typed, and both locales are fixed so that neither comes from the machine.
inline ExportSettings plainSettings() {
  const auto locale = formatting::TypographyLocale::from("en_US");
  return ExportSettings{.smartTypography = false,
                        .calloutDefinitions = markup::CalloutStore::builtInDefinitions(),
                        .prefixMapping = markup::PrefixMapping::defaultMapping(),
                        .lockedTypes = {},
                        .blocksDisabled = false,
                        .allowRemoteMedia = true,
                        .locale = locale,
                        .systemLocale = locale};
}

inline CopySourceContext copyContext(
    std::vector<markup::FindDirective> directives = {},
    markup::PrefixMapping mapping = markup::PrefixMapping::defaultMapping()) {
  return CopySourceContext::make(std::move(directives), std::move(mapping), plainSettings(),
                                 /*inlineFormattingDisabled=*/false);
}

}  // namespace kestrow::rendered::test
