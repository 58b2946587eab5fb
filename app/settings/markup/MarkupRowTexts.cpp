/*
 * Builds the tooltips, messages and accessible names of the markup settings rows from a name, word
 * or count and a few state flags. The functions hold no state; `contentRowHelp` gathers a whole
 * row's tooltips and takes two of them from the shared enable and disable helpers. The one
 * function that handles a list sorts its own copy and returns it.
 */
#include "app/settings/markup/MarkupRowTexts.h"

#include <algorithm>

#include "platform/base/L10n.h"
#include "platform/base/TextCompare.h"

namespace kestrow::settings {

ContentRowHelp contentRowHelp(kf::TextView name, const ContentRowFlags& flags) {
  // Built once because either grouping button may need it. For "Task" with only `isUplifted` set,
  // `uplift` reads "Show Task inline" and `downcast` still reads "Group Task at bottom".
  const kf::Text inlineHelp =
      kf::trf("Show %@ inline", "Help of a content type's grouping button while grouped", name);
  // The initializers must keep the order in which `ContentRowHelp` declares its fields. `disable`
  // and `enable` are both filled whatever `flags.isDisabled` says, so the caller picks the one
  // that fits.
  return {
      .visibility =
          flags.isHidden
              ? kf::trf("Show %@", "Help of a content type's visibility button while hidden", name)
              : kf::trf("Hide %@", "Help of a content type's visibility button while shown", name),
      .uplift = flags.isUplifted ? inlineHelp
                                 : kf::trf("Group %@ at top",
                                           "Help of a content type's group-at-top button", name),
      .downcast = flags.isDowncasted
                      ? inlineHelp
                      : kf::trf("Group %@ at bottom",
                                "Help of a content type's group-at-bottom button", name),
      .disable = disableHelp(name),
      .enable = enableHelp(name),
  };
}

kf::Text disableHelp(kf::TextView name) { return u"Disable " + kf::Text(name); }
kf::Text enableHelp(kf::TextView name) { return u"Enable " + kf::Text(name); }

kf::Text editorOnlyRowMessage() { return kf::tr("Duplicate or invalid", ""); }
kf::Text escapeRowMessage() { return kf::tr("Invalid character", ""); }

kf::Text prefixFieldAccessibleName(kf::TextView name) {
  return kf::trf("%@ prefix", "Accessible name of the prefix field of a markup settings row", name);
}

// Takes the list by value, so the caller's own list keeps its order unless it was moved in.
// Duplicates stay in the result.
std::vector<kf::Text> sortedIgnoredWords(std::vector<kf::Text> words) {
  std::sort(words.begin(), words.end(),
            [](const kf::Text& a, const kf::Text& b) { return kf::textLess(a, b); });
  return words;
}

kf::Text manageIgnoredWordsTitle(int64_t count) {
  // `%lld` expects a 64-bit integer, which is why the count is an `int64_t`; change the two
  // together.
  return kf::trf("Manage (%lld)", "Button that lists the ignored spelling words", count);
}

kf::Text stopIgnoringHelp(kf::TextView word) {
  return kf::trf("Stop ignoring “%@”", "Tooltip of an ignored word's remove button", word);
}

kf::Text stopIgnoringAccessibleName(kf::TextView word) {
  return kf::trf("Stop ignoring %@", "Accessible name of an ignored word's remove button", word);
}

}  // namespace kestrow::settings
