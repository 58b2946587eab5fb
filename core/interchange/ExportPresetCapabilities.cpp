/*
 * Builds the fixed description of what each export preset does with a note's metadata. A switch
 * picks the preset's row, and nearly every row starts from a baseline that carries nothing and
 * then overrides the fields in which it differs. Small builders supply the slot tables, keyed by
 * meaning, and two of them capture the shapes shared by Markdown folders and task services. A
 * meaning without a row in the table has no slot at that destination.
 */
#include "core/interchange/ExportPresetCapabilities.h"

#include <map>
#include <utility>

namespace kestrow::interchange {
namespace {

using Semantic = markup::ReservedMetadataKey::Semantic;
using Dialect = markup::MetadataFrontmatterEncoder::Dialect;
using Slots = std::map<Semantic, MetadataSlot>;

// Front matter under each meaning's own name; an icon has no place in a Markdown file.
Slots yamlKeys() {
  Slots slots;
  for (const Semantic semantic : markup::ReservedMetadataKey::allSemantics()) {
    if (semantic == Semantic::icon) continue;
    slots.emplace(semantic,
                  MetadataSlot::frontmatterKey(markup::ReservedMetadataKey::rawValue(semantic)));
  }
  return slots;
}

// Every meaning can become a property of the page.
Slots notionProperties() {
  Slots slots;
  for (const Semantic semantic : markup::ReservedMetadataKey::allSemantics()) {
    slots.emplace(semantic, MetadataSlot::apiProperty());
  }
  return slots;
}

// Turns a literal list of rows into the slot table. Several meanings may name the same field, but
// a meaning listed twice would keep its first row, since emplace does not overwrite.
Slots taskFields(std::initializer_list<std::pair<Semantic, TaskFieldKey>> fields) {
  Slots slots;
  for (const auto& [semantic, field] : fields)
    slots.emplace(semantic, MetadataSlot::taskField(field));
  return slots;
}

Slots tagsOnly(MetadataSlot slot) { return Slots{{Semantic::tags, std::move(slot)}}; }

// The fields every preset shares unless its row says otherwise: nothing is carried.
StaticCapabilities carriesNothing(std::set<kf::Text> scopedKeys) {
  // Each field is set here, so a preset states only its differences. The tag space rule has no
  // neutral value, so dash replacement is what a preset gets unless it chooses another.
  return StaticCapabilities{.universalSlots = {},
                            .scopedKeys = std::move(scopedKeys),
                            .scopedURLParams = {},
                            .frontmatter = FrontmatterEmission::none(),
                            .inlineTagSyntax = InlineTagSyntax::none,
                            .tagSpaceHandling = TagSpaceHandling::replaceWithDash,
                            .emitArbitraryPairs = false};
}

// The baseline for destinations that receive Markdown with YAML front matter. Tag spaces keep the
// baseline's dash replacement, and no scoped key becomes a URL parameter unless the caller adds it
// afterwards.
StaticCapabilities markdownFolder(std::set<kf::Text> scopedKeys, Dialect dialect) {
  StaticCapabilities capabilities = carriesNothing(std::move(scopedKeys));
  capabilities.universalSlots = yamlKeys();
  capabilities.frontmatter = FrontmatterEmission::yaml(dialect);
  capabilities.inlineTagSyntax = InlineTagSyntax::hash;
  capabilities.emitArbitraryPairs = true;
  return capabilities;
}

// A task service differs from the baseline only in its scope word and its slots: it gets no front
// matter, no inline tags and none of the user's own pairs.
StaticCapabilities taskService(kf::Text scopeWord, Slots slots) {
  StaticCapabilities capabilities = carriesNothing({std::move(scopeWord)});
  capabilities.universalSlots = std::move(slots);
  return capabilities;
}

}  // namespace

// The switch has no default label, which lets a compiler warn when a new enumerator has no case.
StaticCapabilities staticCapabilities(ExportPreset preset) {
  switch (preset) {
    case ExportPreset::obsidian:
      return markdownFolder({u"obsidian"}, Dialect::obsidian);
    case ExportPreset::iaWriter: {
      StaticCapabilities capabilities = markdownFolder({u"ia", u"iawriter"}, Dialect::standardYAML);
      // The parameter table is looked up by scope word, so both words that address this preset
      // need their own row; with one missing, the author key would be listed under the other word
      // only.
      capabilities.scopedURLParams = {{u"ia", {{u"author", u"author"}}},
                                      {u"iawriter", {{u"author", u"author"}}}};
      return capabilities;
    }
    case ExportPreset::bear: {
      StaticCapabilities capabilities = carriesNothing({u"bear"});
      // Tags are the one reserved meaning with a slot here, and it is a URL parameter. The other
      // parameters below are keys scoped to the preset's own word, not reserved meanings.
      capabilities.universalSlots = tagsOnly(MetadataSlot::urlParam(u"tags"));
      capabilities.scopedURLParams = {{u"bear",
                                       {{u"pin", u"pin"},
                                        {u"edit", u"edit"},
                                        {u"timestamp", u"timestamp"},
                                        {u"open_note", u"open_note"},
                                        {u"show_window", u"show_window"}}}};
      capabilities.frontmatter = FrontmatterEmission::urlSchemeParams();
      capabilities.inlineTagSyntax = InlineTagSyntax::hashClosed;
      // Replaces the baseline's dash, so a space inside a tag becomes an underscore for this
      // preset only.
      capabilities.tagSpaceHandling = TagSpaceHandling::replaceWithUnderscore;
      return capabilities;
    }
    case ExportPreset::ulysses: {
      StaticCapabilities capabilities = carriesNothing({u"ulysses"});
      // Slot and syntax agree here: tags are reported as inline tags and the hash form is set for
      // them.
      capabilities.universalSlots = tagsOnly(MetadataSlot::inlineTag());
      capabilities.inlineTagSyntax = InlineTagSyntax::hash;
      return capabilities;
    }
    // Both variants share one scope word, so a pair scoped to it addresses either of them. No
    // reserved meaning has a slot.
    case ExportPreset::craft:
    case ExportPreset::craftAPI:
      return carriesNothing({u"craft"});
    case ExportPreset::appleNotes:
    case ExportPreset::appleNotesShortcut: {
      // The run summary reports the tags as inline tags while the markup export writes no tag
      // line (syntax none): slot and syntax answer different readers.
      StaticCapabilities capabilities = carriesNothing({u"applenotes"});
      capabilities.universalSlots = tagsOnly(MetadataSlot::inlineTag());
      return capabilities;
    }
    case ExportPreset::customFolder:
      // No scope word: a pair scoped to any word never belongs to a custom folder.
      return markdownFolder({}, Dialect::standardYAML);
    case ExportPreset::notion: {
      StaticCapabilities capabilities = carriesNothing({u"notion"});
      // Covers icon too, which the YAML table leaves out. The inline tag syntax stays none, as
      // tags have a property slot like the rest.
      capabilities.universalSlots = notionProperties();
      capabilities.frontmatter = FrontmatterEmission::notionProperties();
      capabilities.emitArbitraryPairs = true;
      return capabilities;
    }
    case ExportPreset::todoist:
      // Source, url and description all land in the description field, so that field can receive
      // up to three values from one note. Duration is the only meaning sent to notes.
      return taskService(u"todoist", taskFields({
                                         {Semantic::tags, TaskFieldKey::tags},
                                         {Semantic::source, TaskFieldKey::description},
                                         {Semantic::priority, TaskFieldKey::priority},
                                         {Semantic::due, TaskFieldKey::due},
                                         {Semantic::deadline, TaskFieldKey::deadline},
                                         {Semantic::duration, TaskFieldKey::notes},
                                         {Semantic::url, TaskFieldKey::description},
                                         {Semantic::description, TaskFieldKey::description},
                                     }));
    case ExportPreset::things:
      // Due and deadline share the deadline field, while when keeps a field of its own. Source,
      // url and description meet in notes.
      return taskService(u"things", taskFields({
                                        {Semantic::tags, TaskFieldKey::tags},
                                        {Semantic::source, TaskFieldKey::notes},
                                        {Semantic::priority, TaskFieldKey::priority},
                                        {Semantic::due, TaskFieldKey::deadline},
                                        {Semantic::when, TaskFieldKey::when},
                                        {Semantic::deadline, TaskFieldKey::deadline},
                                        {Semantic::url, TaskFieldKey::notes},
                                        {Semantic::description, TaskFieldKey::notes},
                                    }));
    case ExportPreset::reminders:
      // Tags have no row, so this is the one task service without a tags slot. Source and url
      // share the url field.
      return taskService(u"reminders", taskFields({
                                           {Semantic::source, TaskFieldKey::url},
                                           {Semantic::priority, TaskFieldKey::priority},
                                           {Semantic::due, TaskFieldKey::due},
                                           {Semantic::archived, TaskFieldKey::archived},
                                           {Semantic::when, TaskFieldKey::when},
                                           {Semantic::remind, TaskFieldKey::alarms},
                                           {Semantic::repeat, TaskFieldKey::recurrence},
                                           {Semantic::location, TaskFieldKey::location},
                                           {Semantic::url, TaskFieldKey::url},
                                           {Semantic::description, TaskFieldKey::notes},
                                       }));
  }
  // Reached only by a value that is no enumerator, because each case above returns. Such a value
  // gets the baseline with no scope words.
  return carriesNothing({});
}

}  // namespace kestrow::interchange
