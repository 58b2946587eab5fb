/*
 * Answers what section views ask of their environment and puts a fallback in place of each missing
 * pointer, so callers need no null checks of their own. Settings are read at each call, whereas
 * the prefix mapping is read once and kept.
 */
#include "app/rendered/section/ui/SectionEnvironment.h"

#include "app/rendered/settings/RenderSettings.h"
#include "app/shortcuts/AppUserDefaults.h"
#include "app/themes/Theme.h"
#include "core/markup/ParseSettings.h"
#include "platform/base/Defaults.h"
#include "platform/base/NotificationCenter.h"

namespace kestrow::rendered::ui {

const themes::Theme& SectionEnvironment::theme() const {
  return context.theme ? *context.theme : themes::Theme::fallback();
}

double SectionEnvironment::fontSize() const {
  return context.settings ? context.settings->renderedFontSize.get()
                          : RenderSettings::defaultFontSize;
}

CopyFormat SectionEnvironment::copyFormat() const {
  // The setting holds a raw value, which `copyFormatOrFirst` turns into a format. Markdown applies
  // only when the context has no settings at all.
  return context.settings ? copyFormatOrFirst(context.settings->copyFormatRaw.get())
                          : CopyFormat::markdown;
}

const markup::PrefixMapping& SectionEnvironment::prefixMapping() const {
  // The mapping is filled once and not replaced here, which keeps references returned earlier
  // valid. Filling it changes a mutable member without a lock, so first use must not happen on two
  // threads at once.
  if (!readPrefixMapping) {
    readPrefixMapping =
        markup::storedPrefixMapping(defaults ? *defaults : kf::Defaults::standard());
  }
  return *readPrefixMapping;
}

kf::Defaults& SectionEnvironment::settingsStore() const {
  return defaults ? *defaults : shortcuts::appUserDefaults();
}

markup::CalloutStore SectionEnvironment::calloutStore() const {
  return storedCalloutStore(settingsStore());
}

kf::NotificationCenter& SectionEnvironment::notificationCenter() const {
  return notifications ? *notifications : kf::NotificationCenter::shared();
}

}  // namespace kestrow::rendered::ui
