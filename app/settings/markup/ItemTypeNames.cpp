/*
 * Maps each markup item type to two user-facing texts through two parallel switches, one giving a
 * short name and the other a one-line description. Both are pure functions of the enum value:
 * nothing is cached or shared, and each call does one catalogue lookup through `kf::tr`. The
 * functions don't call each other, so a new enumerator needs a case in both. A value that matches
 * no case yields an empty text instead of an error.
 */
#include "app/settings/markup/ItemTypeNames.h"

#include "platform/base/L10n.h"

namespace kestrow::settings {

// Both tables switch over every case without a default, so a new type cannot go unnamed. The
// English texts are the catalogue keys; the comments go to the translators.
kf::Text displayName(markup::ItemType type) {
  using enum markup::ItemType;
  // Each case returns directly, so the order of the cases has no effect on the result and nothing
  // falls through. Leaving out `default` lets a compiler that checks enum switches warn about an
  // enumerator without a case; adding one would silence that warning.
  switch (type) {
    case heading:
      return kf::tr("Heading", "Markup type name");
    case task:
      return kf::tr("Task", "Markup type name");
    case completion:
      return kf::tr("Completion", "Markup type name: marks a task done");
    case removal:
      return kf::tr("Removal", "Markup type name: removes a typed item");
    case highlight:
      return kf::tr("Highlight", "Markup type name");
    case quotation:
      return kf::tr("Quote", "Markup type name");
    case bullet:
      return kf::tr("Bullet", "Markup type name: bullet list item");
    case numbered:
      return kf::tr("Numbered", "Markup type name: numbered list item");
    case code:
      return kf::tr("Code", "Markup type name");
    case media:
      return kf::tr("Media", "Markup type name: image or video");
    case math:
      return kf::tr("Math", "Markup type name");
    case timer:
      return kf::tr("Timer", "Markup type name: countdown timer");
    case table:
      return kf::tr("Table", "Markup type name");
    case move:
      return kf::tr("Move", "Markup type name: move directive");
    case writeTo:
      return kf::tr("Write To", "Markup type name: write-to directive");
    case comment:
      return kf::tr("Comment", "Markup type name: editor-only comment");
    case horizontalRule:
      return kf::tr("Horizontal Rule", "Markup type name: divider line");
    case find:
      return kf::tr("Find", "Markup type name: find-and-replace directive");
    case metadata:
      return kf::tr("Metadata", "Markup type name: per-note metadata");
    // The short name drops the word "definition" that the enumerator carries; the description
    // table below keeps it, as "Footnote definition".
    case footnoteDefinition:
      return kf::tr("Footnote", "Markup type name");
    case callout:
      return kf::tr("Callout", "Markup type name: custom callout");
    case escape:
      return kf::tr("Escape", "Markup type name: a verbatim, unparsed line or block");
    case plainText:
      return kf::tr("Plain Text", "Markup type name: an unprefixed paragraph");
  }
  // Reached only when `type` holds a value that matches no case, for example one cast from an
  // integer. The caller then gets an empty text, and the function still returns on every path.
  return {};
}

// Works like `displayName`, with its own texts. The two tables are independent, so rewording a
// description leaves the short name as it is.
kf::Text displayDescription(markup::ItemType type) {
  using enum markup::ItemType;
  switch (type) {
    case heading:
      return kf::tr("Section header", "Markup type description");
    case task:
      return kf::tr("To-do item", "Markup type description");
    case completion:
      return kf::tr("Mark task complete", "Markup type description");
    case removal:
      return kf::tr("Remove a typed item", "Markup type description");
    case highlight:
      return kf::tr("Important text", "Markup type description");
    case quotation:
      return kf::tr("Quotation", "Markup type description");
    case bullet:
      return kf::tr("Bullet list item", "Markup type description");
    case numbered:
      return kf::tr("Numbered list", "Markup type description");
    case code:
      return kf::tr("Code block", "Markup type description");
    // "Media" is also the key used in `displayName`. As the English text is the key, both calls
    // ask for the same one, though their comments to the translators differ.
    case media:
      return kf::tr("Media", "Markup type description: image or video");
    case math:
      return kf::tr("Math expression", "Markup type description");
    case timer:
      return kf::tr("Countdown timer", "Markup type description");
    case table:
      return kf::tr("Data table", "Markup type description");
    case move:
      return kf::tr("Move to section", "Markup type description");
    case writeTo:
      return kf::tr("Create item in section", "Markup type description");
    case comment:
      return kf::tr("Editor-only note", "Markup type description");
    // Differs from the short name "Horizontal Rule" only in the case of one letter, which is
    // enough to make it a separate key.
    case horizontalRule:
      return kf::tr("Horizontal rule", "Markup type description");
    case find:
      return kf::tr("Search & replace", "Markup type description");
    case metadata:
      return kf::tr("Per-note metadata", "Markup type description");
    case footnoteDefinition:
      return kf::tr("Footnote definition", "Markup type description");
    case callout:
      return kf::tr("Custom callout", "Markup type description");
    case escape:
      return kf::tr("Literal text",
                    "Markup type description: content kept literal, not parsed as markup");
    case plainText:
      return kf::tr("Plain paragraph", "Markup type description");
  }
  // As in `displayName`, a value that matches no case gives an empty text.
  return {};
}

}  // namespace kestrow::settings
