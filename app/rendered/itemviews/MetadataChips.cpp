/*
 * Turns a note's metadata into rows of chips grouped in sections, and plans the preview of an
 * image value. metadataChipSections asks destinationScopes which scopes have content, then runs
 * metadataChipList for the note's own values and again for the values of each scope. The list is
 * built in a fixed order, and absent values add no row. Locale, time zone and the current time
 * arrive through MetadataChipDates, so the age of a note is counted from the caller's time.
 * imagePreviewPlan and imagePreviewMaxWidth work apart from the rows.
 */
#include "app/rendered/itemviews/MetadataChips.h"

#include <algorithm>
#include <set>

#include <glib.h>

#include "app/net/PublicHosts.h"
#include "app/media/MediaLabels.h"
#include "app/rendered/settings/ExternalURL.h"
#include "core/interchange/ExportPreset.h"
#include "core/markup/MetadataPriority.h"
#include "core/markup/ReservedMetadataKey.h"
#include "platform/base/CaseFold.h"
#include "platform/base/L10n.h"

namespace kestrow::rendered {

namespace {

using markup::MetadataValues;
using Semantic = markup::ReservedMetadataKey::Semantic;
using themes::ThemeColorField;

// The symbol of a meaning, from the shared presentation of reserved keys.
std::string symbol(Semantic semantic) {
  return kf::toUtf8(themes::ReservedKeyPresentation::icon(semantic));
}

// 14 days, or 1,209,600 seconds: the age from which createdText changes from a relative time to a
// date.
constexpr double recentSeconds = 14 * 24 * 60 * 60;

std::optional<kf::Text> linkFor(const kf::Text& value) {
  // The check runs on a UTF-8 copy, but the link handed back is the value as written.
  if (linkableURL(kf::toUtf8(value))) return value;
  return std::nullopt;
}

// A row whose text is a value: a link to itself when it is one, else the text.
MetadataChipRow valueRow(MetadataChipKind kind, std::string icon, const kf::Text& value) {
  MetadataChipRow row{.kind = kind, .icon = std::move(icon), .value = value};
  // The row has either a link or a text from the value, not both. The value field keeps the
  // original in both cases.
  row.link = linkFor(value);
  if (!row.link) row.text = value;
  return row;
}

// The public host of an http(s) URL, or none.
bool hasPublicHost(const std::string& url) {
  GUri* uri = g_uri_parse(url.c_str(), G_URI_FLAGS_NONE, nullptr);
  // GLib gives null for text that is not a valid absolute URI, so a relative path ends here as not
  // public. The reason is not needed, hence no error argument.
  if (uri == nullptr) return false;
  const char* scheme = g_uri_get_scheme(uri);
  const char* host = g_uri_get_host(uri);
  const bool web = scheme != nullptr && (g_ascii_strcasecmp(scheme, "http") == 0 ||
                                         g_ascii_strcasecmp(scheme, "https") == 0);
  // scheme and host point into the parsed URI, so the verdict has to be reached before the URI is
  // released below. The host may be null even when parsing worked.
  const bool ok = web && host != nullptr && net::isPublicLinkPreviewHost(host);
  g_uri_unref(uri);
  return ok;
}

}  // namespace

std::vector<kf::Text> destinationScopes(const MetadataValues& metadata) {
  // A set, so a scope with both pairs and freeform lines is listed once. Scopes whose pairs and
  // lines are all empty do not get in and so make no section.
  std::set<kf::Text> names;
  for (const auto& [scope, pairs] : metadata.scopedPairs) {
    if (!pairs.empty()) names.insert(scope);
  }
  for (const auto& [scope, lines] : metadata.scopedFreeform) {
    if (!lines.empty()) names.insert(scope);
  }
  std::vector<kf::Text> ordered;
  for (const interchange::ExportPreset preset : interchange::allExportPresets()) {
    const kf::Text raw{interchange::rawValue(preset)};
    // Erasing does two jobs: it tells whether the preset's scope is in use and takes it out of the
    // set, so the append below adds just the scopes no preset claimed.
    if (names.erase(raw) > 0) ordered.push_back(raw);
  }
  // std::set orders UTF-16 texts by code unit: plain text order.
  ordered.insert(ordered.end(), names.begin(), names.end());
  return ordered;
}

kf::Text scopeTitle(const kf::Text& scope) {
  if (const auto preset = interchange::exportPresetFromRawValue(scope)) {
    return kf::Text(interchange::displayName(*preset));
  }
  // Special-cased because both letters do not follow the usual capitalisation. The match is exact,
  // so a scope in other casing goes on to the general rule.
  if (scope == u"ia") return u"iA";
  return kf::localizedCapitalized(scope);
}

kf::Text createdText(kf::Date created, const MetadataChipDates& dates) {
  const double age = dates.now.secondsSinceReference - created.secondsSinceReference;
  // At exactly 14 days the date form is used. A creation time later than now has a negative age
  // and takes the relative form too.
  if (age < recentSeconds) {
    return kf::trf("Created %@", "Metadata chip; %@ is a relative time such as '2 days ago'",
                   kf::formatRelative(created, dates.now, kf::RelativeUnitsStyle::full,
                                      dates.localeId, dates.dateContext.calendar));
  }
  return kf::trf("Created %@", "Metadata chip; %@ is a date",
                 kf::formatDateStyles(created, dates.dateStyle, kf::DateStyle::none, dates.localeId,
                                      dates.dateContext.timeZone()));
}

kf::Text formattedMetadataDate(const markup::MetadataDueDate& value,
                               const MetadataChipDates& dates) {
  // A value without a parsed date is shown as the note has it, so the chip stays visible instead
  // of disappearing.
  if (!value.date) return value.rawValue;
  return kf::formatDateStyles(*value.date, dates.dateStyle, kf::DateStyle::none, dates.localeId,
                              dates.dateContext.timeZone());
}

std::vector<MetadataChipRow> metadataChipList(const MetadataValues& values,
                                              std::optional<kf::Date> createdAt, bool allowCreated,
                                              const MetadataChipDates& dates) {
  std::vector<MetadataChipRow> rows;
  // A scope's list passes false and no date, so the created chip shows up only in the note's own
  // section.
  if (allowCreated && createdAt) {
    rows.push_back({.kind = MetadataChipKind::created,
                    .icon = "info.circle",
                    .text = createdText(*createdAt, dates)});
  }
  if (const auto status = values.status()) {
    rows.push_back({.kind = MetadataChipKind::status,
                    .icon = symbol(Semantic::status),
                    .text = *status,
                    .iconColor = themes::ReservedKeyPresentation::statusColorField(*status),
                    .value = *status});
  }
  if (const auto raw = values.value(u"priority")) {
    // A priority that does not parse adds no chip here.
    if (const auto priority = markup::parseMetadataPriority(*raw)) {
      static constexpr ThemeColorField colors[] = {
          ThemeColorField::highlight, ThemeColorField::secondary, ThemeColorField::tertiary};
      static constexpr const char16_t* names[] = {u"P1", u"P2", u"P3"};
      // The enumerator's number picks from both tables: 0 gives P1 in the highlight colour, 2
      // gives P3 in the tertiary one. A new priority needs an entry in each table, or the index
      // runs past their ends.
      const auto index = static_cast<size_t>(*priority);
      rows.push_back({.kind = MetadataChipKind::priority,
                      .icon = symbol(Semantic::priority),
                      .text = names[index],
                      .iconColor = colors[index],
                      .value = *raw});
    }
  }
  // Shared by the three date chips. The text holds the formatted date, while the value keeps the
  // raw metadata. The English string is also what kf::trf is given to translate, so it must keep
  // its %@.
  const auto dateRow = [&](MetadataChipKind kind, const std::string& icon, const char* english,
                           const char* comment, const std::optional<markup::MetadataDueDate>& v) {
    if (!v) return;
    rows.push_back({.kind = kind,
                    .icon = icon,
                    .text = kf::trf(english, comment, formattedMetadataDate(*v, dates)),
                    .value = v->rawValue});
  };
  dateRow(MetadataChipKind::due, symbol(Semantic::due), "Due %@", "Metadata chip; %@ is a date",
          values.dueDate(dates.dateContext));
  dateRow(MetadataChipKind::start, symbol(Semantic::when), "Start %@",
          "Metadata chip; %@ is a date", values.whenDate(dates.dateContext));
  dateRow(MetadataChipKind::deadline, symbol(Semantic::deadline), "Deadline %@",
          "Metadata chip; %@ is a date", values.deadlineDate(dates.dateContext));
  if (const auto duration = values.duration()) {
    rows.push_back({.kind = MetadataChipKind::duration,
                    .icon = symbol(Semantic::duration),
                    .text = duration->rawValue,
                    .value = duration->rawValue});
  }
  if (const auto alarm = values.remindAlarm()) {
    rows.push_back(
        {.kind = MetadataChipKind::remind,
         .icon = symbol(Semantic::remind),
         .text = kf::trf("Remind %@", "Metadata chip; %@ is the alarm as written", alarm->rawValue),
         .value = alarm->rawValue});
  }
  if (const auto recurrence = values.recurrence()) {
    rows.push_back({.kind = MetadataChipKind::repeat,
                    .icon = symbol(Semantic::repeat),
                    .text = kf::trf("Repeat %@", "Metadata chip; %@ is the recurrence as written",
                                    recurrence->rawValue),
                    .value = recurrence->rawValue});
  }
  // Shared by the chips whose value is plain text or a link. An absent or empty value adds no row,
  // so no chip appears with an icon alone.
  const auto semanticRow = [&](MetadataChipKind kind, const std::string& icon, Semantic semantic) {
    const auto value = values.valueForSemantic(semantic);
    if (!value || value->empty()) return;
    // An image value stays text even when it could be a link, so this row skips valueRow and its
    // link check.
    if (kind == MetadataChipKind::image) {
      rows.push_back({.kind = kind, .icon = icon, .text = *value, .value = *value});
      return;
    }
    rows.push_back(valueRow(kind, icon, *value));
  };
  semanticRow(MetadataChipKind::location, symbol(Semantic::location), Semantic::location);
  semanticRow(MetadataChipKind::url, symbol(Semantic::url), Semantic::url);
  semanticRow(MetadataChipKind::image, symbol(Semantic::image), Semantic::image);
  semanticRow(MetadataChipKind::icon, symbol(Semantic::icon), Semantic::icon);
  semanticRow(MetadataChipKind::description, symbol(Semantic::description), Semantic::description);
  if (auto tags = values.tags(); !tags.empty()) {
    rows.push_back(
        {.kind = MetadataChipKind::tags, .icon = symbol(Semantic::tags), .tags = std::move(tags)});
  }
  if (const auto source = values.source()) {
    rows.push_back(valueRow(MetadataChipKind::source, symbol(Semantic::source), *source));
  }
  if (const auto aliases = values.aliases(); !aliases.empty()) {
    kf::Text joined;
    for (const kf::Text& alias : aliases) {
      // The separator goes in only once something has been joined, so two aliases A and B give "A,
      // B" and a single one has no comma.
      if (!joined.empty()) joined += u", ";
      joined += alias;
    }
    rows.push_back(
        {.kind = MetadataChipKind::aliases,
         .icon = symbol(Semantic::aliases),
         .text = kf::trf("Also: %@", "Metadata chip; %@ lists a note's other names", joined)});
  }
  // parseBool gives an optional, and comparing it with true rejects both a false value and one
  // that cannot be read as a yes or no.
  if (const auto archived = values.value(u"archived");
      archived && markup::ReservedMetadataKey::parseBool(*archived) == true) {
    rows.push_back({.kind = MetadataChipKind::archived,
                    .icon = symbol(Semantic::archived),
                    .text = kf::tr("Archived", "Metadata chip of an archived note"),
                    .rowColor = ThemeColorField::tertiary});
  }
  for (const markup::MetadataPair& pair : values.customPairs()) {
    MetadataChipRow row{.kind = MetadataChipKind::customPair, .value = pair.value};
    row.link = linkFor(pair.value);
    // With a linkable value the text is just the key, a colon and a space, as the link field holds
    // the rest. Otherwise key "mood" with value "calm" gives "mood: calm".
    row.text = pair.key + u": " + (row.link ? kf::Text() : pair.value);
    rows.push_back(std::move(row));
  }
  for (const kf::Text& line : values.freeform) {
    rows.push_back(valueRow(MetadataChipKind::freeform, "", line));
  }
  return rows;
}

std::vector<MetadataChipSection> metadataChipSections(std::optional<kf::Date> createdAt,
                                                      const MetadataValues& metadata,
                                                      const MetadataChipDates& dates) {
  const std::vector<kf::Text> scopes = destinationScopes(metadata);
  std::vector<MetadataChipSection> sections;
  // Added before the check for scopes, so the result holds at least one section, even if that
  // section has no rows. The title below relies on it being there.
  sections.push_back({.rows = metadataChipList(metadata, createdAt, true, dates)});
  if (scopes.empty()) return sections;
  // The note's own section needs a title only to tell it from the scope sections; without scopes
  // it stays untitled.
  sections.front().title = u"Kestrow";
  for (const kf::Text& scope : scopes) {
    const auto scoped = metadata.valuesForScope(scope);
    // A scope that gives no values is passed over, while the first section keeps the title set
    // above.
    if (!scoped) continue;
    sections.push_back({.scope = scope,
                        .title = scopeTitle(scope),
                        .rows = metadataChipList(*scoped, std::nullopt, false, dates)});
  }
  return sections;
}

double imagePreviewMaxWidth(double imageWidth, double imageHeight, double mediaMaxHeight) {
  // Falls back to a square when a side is 0 or negative, which also avoids dividing by zero.
  const double ratio = imageWidth > 0 && imageHeight > 0 ? imageWidth / imageHeight : 1.0;
  // The width at which the picture reaches the height limit, but not above its own width. With a
  // limit of 200, an 800 by 400 picture has ratio 2 and gets 400; a 100 by 50 one would also get
  // 400 and is held to 100.
  return std::min(mediaMaxHeight * ratio, imageWidth);
}

ImagePreviewPlan imagePreviewPlan(const kf::Text& value, const InlineMediaPort& media,
                                  const std::optional<std::filesystem::path>& vault,
                                  bool allowRemoteMedia) {
  // Enclosing quotes come off before the value is classified, so a quoted and an unquoted
  // reference are treated alike.
  ImagePreviewPlan plan{.reference = media::stripEnclosingQuotes(kf::toUtf8(value))};
  const MediaKind kind = media.classify(plan.reference, vault);
  if (const auto* local = std::get_if<MediaKind::LocalImage>(&kind.value)) {
    plan.source = ImagePreviewPlan::Source::localImage;
    plan.localPicture = local->picture;
  } else if (const auto* remote = std::get_if<MediaKind::RemoteImage>(&kind.value)) {
    // Both the caller's permission and a public http or https host are needed. If either is
    // lacking, the plan keeps its default source and the unquoted reference, as it does for the
    // other media kinds.
    if (allowRemoteMedia && hasPublicHost(remote->url)) {
      plan.source = ImagePreviewPlan::Source::remoteImage;
      plan.reference = remote->url;
    }
  }
  return plan;
}

}  // namespace kestrow::rendered
