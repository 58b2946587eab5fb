/*
 * Gathers theme colours, settings and borrowed services into one environment per build, and tells
 * whether rows made in one environment would look the same in another. Most values are copied when
 * the environment is made, but the clock and zone are read at the first call of clockReading(),
 * which both dates() and live() go through. That late reading is kept in the environment, and
 * drawsAlike() uses its presence to tell whether the older rows depended on the clock at all.
 */
#include "app/rendered/itemviews/ui/ItemViewEnvironment.h"

#include "app/rendered/itemviews/ui/ItemRowFactory.h"
#include "app/rendered/itemviews/ui/SimpleTextLayouts.h"
#include "app/rendered/rows/ApplicationMediaPort.h"
#include "app/rendered/rows/RichContentPredicate.h"
#include "app/rendered/rows/linux/FontconfigFontCatalog.h"
#include "app/rendered/rows/linux/PangoTextMeasurer.h"
#include "app/rendered/settings/LocaleSettings.h"
#include "app/rendered/settings/RenderSettings.h"
#include "app/themes/DrawnColor.h"
#include "app/themes/SystemColors.h"
#include "platform/base/TimeZone.h"

namespace kestrow::rendered::ui {

// The statics are built at the first call in the order written: `layouts` takes `pango`, and
// `services` points at all three, so none may move below its user. Apart from the cache, the
// services are held as plain pointers.
ItemViewServices& ItemViewServices::shared() {
  static const platform::FontconfigFontCatalog fonts;
  static const platform::PangoTextMeasurer pango;
  static SimpleTextLayouts layouts(pango);
  static ItemViewServices services{.cache = sync::RenderCache::shared(),
                                   .fonts = &fonts,
                                   .pango = &pango,
                                   .media = &ApplicationMediaPort::shared(),
                                   .mediaCache = &ApplicationMediaPort::shared(),
                                   .layouts = &layouts};
  return services;
}

// Resolved against the system colours at each call, whereas the colours stored in `text` and `row`
// keep what was resolved when the environment was made.
kf::Rgba ItemViewEnvironment::drawn(const themes::PlatformColor& value) const {
  return themes::drawnColor(value, themes::SystemColors::shared());
}

kf::Rgba ItemViewEnvironment::color(themes::ThemeColorField field) const {
  return drawn(themes::themeColor(theme, field));
}

// Fills the mutable `clock` once and hands out a reference into it, which is good only as long as
// the environment lives.
const ItemViewEnvironment::ClockReading& ItemViewEnvironment::clockReading() const {
  if (clock) return *clock;
  // One zone for the chips' dates and the timers: the lookup asks the system each time.
  const kf::TimeZone zone = kf::TimeZone::current();
  const LocaleSettings& timersLocale = LocaleSettings::shared();
  // The chips use the time, locale and style stored when the environment was made, which may come
  // from the pane's own locale settings. The timer fields come from the shared settings at this
  // moment, so the two styles can differ within one environment.
  clock = ClockReading{.dates = {.now = datesNow,
                                 .localeId = datesLocaleId,
                                 .dateStyle = dateStyle,
                                 .dateContext = {.calendar = kf::Calendar::gregorian(zone)}},
                       .timers = TimerClockContext::in(zone),
                       .timeFormatLocale = timersLocale.timeFormatLocale(),
                       .timersDateStyle = timersLocale.dateStyle(),
                       .timersLocaleId = timersLocale.fallbackLocaleId()};
  return *clock;
}

// The cache, fonts, measurer and media port are dereferenced here and must be set; tick,
// mediaCache and session are passed on as they are. Calling this also reads the clock, which makes
// a later drawsAlike() compare zones.
RowLiveServices ItemViewEnvironment::live() const {
  return {.build = {.renderCache = *cache,
                    .fonts = *fonts,
                    .measurer = *pango,
                    .media = *media,
                    .clock = clockReading().timers},
          .tick = tick,
          .mediaCache = mediaCache,
          .session = noteSessionState};
}

double ItemViewEnvironment::markerLineHeight() const {
  return cachedDefaultLineHeight(text.fontFamily, text.fontSize, *fonts, *pango);
}

std::shared_ptr<const ItemViewEnvironment> makeItemViewEnvironment(const ItemViewInputs& inputs) {
  return makeItemViewEnvironment(inputs, ItemViewServices::shared());
}

std::shared_ptr<const ItemViewEnvironment> makeItemViewEnvironment(const ItemViewInputs& inputs,
                                                                   ItemViewServices& services) {
  const RenderSettings& settings = inputs.settings ? *inputs.settings : RenderSettings::shared();
  const LocaleSettings& locale =
      inputs.localeSettings ? *inputs.localeSettings : LocaleSettings::shared();
  // Filled in place because `row.theme` points at this object's own `theme`. A copy of the
  // environment would still point at the theme of the first one, so it is shared by pointer and
  // not copied. The theme must be set before the colours below, since they are taken from it, and
  // `text` before `row`, which reuses its text colour.
  auto environment = std::make_shared<ItemViewEnvironment>();
  environment->theme = inputs.theme ? *inputs.theme : themes::Theme::fallback();
  const double size = usableFontSize(settings.renderedFontSize.get());
  const formatting::TypographyLocale typography = locale.makeTypographyLocale();
  environment->text = {.renderedText = environment->drawn(environment->theme.renderedText),
                       .fontFamily = settings.renderedFontFamily.get(),
                       .fontSize = size,
                       .smartTypography = settings.smartTypography.get(),
                       .typographyLocale = typography,
                       .findDirectives = inputs.findDirectives,
                       .isCompactMediaPreview = inputs.isCompactMediaPreview};
  const themes::Theme& theme = environment->theme;
  environment->row = {.renderedText = environment->text.renderedText,
                      .linkColor = environment->drawn(theme.linkColor),
                      .secondary = environment->drawn(theme.secondary),
                      .mathError = environment->drawn(theme.mathError),
                      .copyFlash = environment->drawn(theme.copyFlash),
                      .findHighlight = environment->drawn(theme.findHighlight),
                      .findReplacement = environment->drawn(theme.findReplacement),
                      .theme = &environment->theme,
                      .fontFamily = settings.renderedFontFamily.get(),
                      .fontSize = size,
                      .inlineFormattingDisabled = settings.inlineFormattingDisabled.get(),
                      .smartTypography = settings.smartTypography.get(),
                      .allowRemoteMedia = settings.allowRemoteMedia.get(),
                      .typographyLocale = typography,
                      .copyFormatRaw = settings.copyFormatRaw.get(),
                      .imageCopyFormatRaw = settings.imageCopyFormatRaw.get(),
                      .vaultURL = inputs.vaultURL,
                      .mediaMaxHeight = inputs.mediaMaxHeight,
                      .isCompactMediaPreview = inputs.isCompactMediaPreview,
                      .currentNoteVaultPath = inputs.currentNoteVaultPath,
                      .findDirectives = inputs.findDirectives};
  environment->noteSessionState = inputs.noteSessionState;
  environment->pango = services.pango;
  environment->layouts = services.layouts;
  environment->media = services.media;
  environment->mediaCache = services.mediaCache;
  environment->tick = inputs.tick;
  // Only a plain pointer is kept, so the services' owner of the cache must outlive the
  // environment.
  environment->cache = services.cache.get();
  environment->fonts = services.fonts;
  environment->mediaMaxHeight = inputs.mediaMaxHeight;
  environment->allowRemoteMedia = settings.allowRemoteMedia.get();
  // Taken once, so that the relative dates of one build are all measured from the same moment.
  environment->datesNow = kf::Date::now();
  environment->datesLocaleId = locale.fallbackLocaleId();
  environment->dateStyle = locale.dateStyle();
  return environment;
}

namespace {

// The row values apart from the theme each points to.
bool sameRowValues(const RowEnvironment& a, const RowEnvironment& b) {
  // With one null and one set theme ruled out here, and two nulls caught by the equal pointers on
  // the next line, both can be dereferenced after that.
  if ((a.theme == nullptr) != (b.theme == nullptr)) return false;
  if (a.theme == b.theme) return a == b;
  if (!(*a.theme == *b.theme)) return false;
  // The copy takes a's theme pointer, so the last comparison decides on the other values and not
  // on two addresses of equal themes.
  RowEnvironment other = b;
  other.theme = a.theme;
  return a == other;
}

// Whether rows built in `a` read the clock as they would in `b`: a build whose rows read none
// drew nothing from it.
bool sameClock(const ItemViewEnvironment& a, const ItemViewEnvironment& b) {
  // The test is one-sided: `a` is the environment the existing rows were built in, `b` the new
  // one. If only `b` has read its clock, the answer is still true, so swapping the arguments can
  // change the result.
  if (!a.clock) return true;
  const ItemViewEnvironment::ClockReading& was = *a.clock;
  const ItemViewEnvironment::ClockReading& now = b.clockReading();
  return was.timers.calendar.timeZone() == now.timers.calendar.timeZone() &&
         was.timeFormatLocale == now.timeFormatLocale &&
         was.timersDateStyle == now.timersDateStyle && was.timersLocaleId == now.timersLocaleId;
}

}  // namespace

// sameClock() stands last because it may make `b` look up its zone; any earlier difference ends
// the chain before that.
bool drawsAlike(const ItemViewEnvironment& a, const ItemViewEnvironment& b) {
  return a.theme == b.theme && a.text == b.text && sameRowValues(a.row, b.row) &&
         a.noteSessionState == b.noteSessionState && a.pango == b.pango && a.layouts == b.layouts &&
         a.media == b.media && a.mediaCache == b.mediaCache && a.tick == b.tick &&
         a.cache == b.cache && a.fonts == b.fonts && a.mediaMaxHeight == b.mediaMaxHeight &&
         a.allowRemoteMedia == b.allowRemoteMedia && a.datesLocaleId == b.datesLocaleId &&
         a.dateStyle == b.dateStyle && sameClock(a, b);
}

}  // namespace kestrow::rendered::ui
