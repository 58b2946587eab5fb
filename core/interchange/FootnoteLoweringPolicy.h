#pragma once

#include <variant>

#include "platform/base/Text.h"

namespace kestrow::interchange {

// How an export writes a note's footnotes for a destination that does not read sentinels.
struct FootnoteLoweringPolicy {
  // Superscript digits in the text; the notes follow the body as numbered items under a
  // heading of this text.
  struct SuperscriptWithNotesSection {
    kf::Text notesHeading;
    bool operator==(const SuperscriptWithNotesSection&) const = default;
  };
  // Nothing is lowered.
  struct Passthrough {
    bool operator==(const Passthrough&) const = default;
  };
  // "[^n]" references and "[^n]: " definition lines after the body.
  struct GfmReference {
    bool operator==(const GfmReference&) const = default;
  };
  // Sentinels and definitions are removed.
  struct Strip {
    bool operator==(const Strip&) const = default;
  };

  std::variant<SuperscriptWithNotesSection, Passthrough, GfmReference, Strip> value;

  bool operator==(const FootnoteLoweringPolicy&) const = default;

  static FootnoteLoweringPolicy superscriptWithNotesSection(kf::Text notesHeading) {
    return {SuperscriptWithNotesSection{std::move(notesHeading)}};
  }
  static FootnoteLoweringPolicy passthrough() { return {Passthrough{}}; }
  static FootnoteLoweringPolicy gfmReference() { return {GfmReference{}}; }
  static FootnoteLoweringPolicy strip() { return {Strip{}}; }
  // The superscript policy under `localizedNotesHeading`.
  static FootnoteLoweringPolicy superscriptWithNotesSectionDefault() {
    return superscriptWithNotesSection(localizedNotesHeading());
  }

  // "Footnotes" in the user's language (the core string table).
  static kf::Text localizedNotesHeading();
};

}  // namespace kestrow::interchange
