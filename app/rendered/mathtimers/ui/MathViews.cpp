/*
 * Turns math text into labels on an outlined card, for one expression or for a block of lines.
 * Both views take the same path: the text is evaluated, the outcome becomes runs, `lineRowText`
 * gives those a font and theme colours, and `makeLineLabel` makes a widget of them. The single
 * item does this once, in its constructor. The block repeats it at every `refresh`, which must set
 * `display_` before `build` reads it; the card and `content_` stay while the rows inside are
 * replaced.
 */
#include "app/rendered/mathtimers/ui/MathViews.h"

#include <gtk/gtk.h>
#include <gtkmm/snapshot.h>
#include <pango/pango.h>

#include "app/rendered/mathtimers/FindDisplay.h"
#include "app/rendered/mathtimers/ui/LineLabels.h"
#include "app/rendered/richblock/ui/CardViews.h"
#include "app/rendered/rows/linux/PangoTextMeasurer.h"
#include "app/rendered/settings/RenderSettings.h"
#include "core/document/ItemNode.h"

namespace kestrow::rendered::ui {

namespace {

constexpr const char* mathFace = "LM Roman 10";
constexpr double compactInset = 2;

MathNumberStyle numberStyle(const ItemViewEnvironment& environment) {
  return {.smartTypography = environment.text.smartTypography,
          .typographyLocale = environment.text.typographyLocale};
}

// A rectangle of one colour across the card (the rule above the aggregate).
class MathRule : public Gtk::Widget {
 public:
  explicit MathRule(kf::Rgba color) : color_(color) {
    // Drawn decoration: not read.
    gtk_accessible_update_state(GTK_ACCESSIBLE(gobj()), GTK_ACCESSIBLE_STATE_HIDDEN, TRUE, -1);
    set_hexpand(true);
    // A bare widget measures 0 high and would not be seen; -1 leaves the width to the parent box.
    set_size_request(-1, 1);
    // Adds to the 6 points of spacing in the rows' box: 10 points above the rule, 6 below.
    set_margin_top(4);
    set_name("mathBlockRule");
  }

 protected:
  void snapshot_vfunc(const Glib::RefPtr<Gtk::Snapshot>& snapshot) override {
    const GdkRGBA rgba{static_cast<float>(color_.red), static_cast<float>(color_.green),
                       static_cast<float>(color_.blue), static_cast<float>(color_.alpha)};
    const graphene_rect_t rect = GRAPHENE_RECT_INIT(0, 0, static_cast<float>(get_width()), 1);
    gtk_snapshot_append_color(snapshot->gobj(), &rgba, &rect);
  }

 private:
  kf::Rgba color_;
};

}  // namespace

// Nothing of `environment` or `settings` is kept and there is no refresh, so a changed node, theme
// or font needs a new view.
MathItemView::MathItemView(const document::ItemNode& node,
                           std::shared_ptr<const ItemViewEnvironment> environment,
                           const RenderSettings& settings,
                           const markup::PrefixMapping& prefixMapping)
    : Gtk::Box(Gtk::Orientation::VERTICAL) {
  set_name("mathItem");
  set_hexpand(true);
  const ItemViewEnvironment& env = *environment;
  // The replaced text is also what gets evaluated, so the result fits what is read: if a find line
  // turns `x` into `3`, `2+x` is worked out as `2+3`.
  const kf::Text expression =
      findDisplayText(node, {.directives = env.text.findDirectives,
                             .prefixMapping = prefixMapping,
                             .inlineFormattingDisabled = settings.inlineFormattingDisabled.get()});
  line_ = mathItemLine(expression, cachedMathItemResult(expression), numberStyle(env));
  const LineColors colors = LineColors::of(env.theme);
  const formatting::Font font = settings.resolveContentFont(mathFace, env.fontSize());
  label_ = makeLineLabel(lineRowText(line_.runs, colors, font), *env.pango);
  label_->set_hexpand(true);
  if (env.text.isCompactMediaPreview) {
    label_->set_margin_top(compactInset);
    label_->set_margin_bottom(compactInset);
    append(*label_);
  } else {
    append(*Gtk::make_managed<CardFrame>(CardFrame::Style::math, colors.math, env.theme.isDark,
                                         *label_));
  }
  setAccessibleText(*this, line_.accessibilityLabel);
}

MathBlockView::MathBlockView(const std::vector<document::ItemPtr>& nodes,
                             std::optional<kf::Text> name, std::optional<kf::Text> function,
                             std::shared_ptr<const ItemViewEnvironment> environment,
                             const RenderSettings& settings)
    : Gtk::Box(Gtk::Orientation::VERTICAL),
      name_(std::move(name)),
      function_(std::move(function)),
      environment_(std::move(environment)),
      settings_(settings),
      content_(Gtk::Orientation::VERTICAL, 8) {
  set_name("mathBlock");
  set_hexpand(true);
  // `environment` was moved from above and is null here; only `environment_` may be read.
  append(*Gtk::make_managed<CardFrame>(CardFrame::Style::math,
                                       LineColors::of(environment_->theme).math,
                                       environment_->theme.isDark, content_));
  refresh(nodes);
}

// `build` runs even when the cache still holds the evaluation: that is how a new theme or font
// reaches the labels. The name and the function stay as constructed.
void MathBlockView::refresh(const std::vector<document::ItemPtr>& nodes) {
  const MathBlockInputs inputs = MathBlockInputs::of(nodes, name_, function_);
  display_ =
      mathBlockDisplay(cache_.evaluation(inputs), nodes.size(), inputs, numberStyle(*environment_));
  build();
}

// Throws away the old rows and makes new ones. The labels are managed, so removing them deletes
// them: keep no pointer to one across a refresh.
void MathBlockView::build() {
  while (Gtk::Widget* child = content_.get_first_child()) content_.remove(*child);
  const ItemViewEnvironment& env = *environment_;
  const platform::PangoTextMeasurer& pango = *env.pango;
  const LineColors colors = LineColors::of(env.theme);
  const double size = env.fontSize();
  const formatting::Font font = settings_.resolveContentFont(mathFace, size);
  // At a font size of 15 the header and the warning are 12, and the aggregate's annotation below
  // is 11.7.
  formatting::Font small = settings_.resolveContentFont(mathFace, size * 0.8);

  if (display_.header) {
    formatting::Font header = small;
    header.weight = 500;
    RowText text =
        lineRowText({{.text = *display_.header, .color = LineColor::math}}, colors, header);
    Gtk::Label* label = makeLineLabel(text, pango, {.tracking = 0.5});
    label->set_name("mathBlockHeader");
    content_.append(*label);
  }
  if (display_.unknownFunction) {
    Gtk::Label* label = makeLineLabel(lineRowText(*display_.unknownFunction, colors, small), pango);
    label->set_name("mathBlockUnknownFunction");
    content_.append(*label);
  }
  // A box of its own, so rows sit 6 apart while the header, the warning and the rows as a group
  // sit 8 apart.
  auto* lines = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::VERTICAL, 6);
  content_.append(*lines);
  // A row without a glyph gets a space, which keeps the cell, so its text starts in line with the
  // other rows.
  const auto glyphColumn = [&](const std::optional<kf::Text>& glyph) {
    RowText text = lineRowText(
        {{.text = glyph.value_or(u" "), .color = LineColor::math, .opacity = 0.4}}, colors, font);
    Gtk::Label* label = makeLineLabel(text, pango);
    label->set_wrap(false);
    label->set_xalign(0.5);
    label->set_size_request(static_cast<int>(size), -1);
    label->set_valign(Gtk::Align::BASELINE);
    return label;
  };
  // Line rows and the aggregate share this, so their columns agree. Without `hasGlyphColumn` the
  // cell is left out altogether, unlike an empty glyph, which still takes its width.
  const auto row = [&](bool hasGlyphColumn, const std::optional<kf::Text>& glyph, RowText text,
                       const kf::Text& accessibilityLabel) {
    auto* box = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 6);
    if (hasGlyphColumn) box->append(*glyphColumn(glyph));
    Gtk::Label* label = makeLineLabel(text, pango, {.underlineColor = colors.math.withAlpha(0.6)});
    label->set_hexpand(true);
    label->set_valign(Gtk::Align::BASELINE);
    box->append(*label);
    setAccessibleText(*box, accessibilityLabel);
    return box;
  };
  for (const MathBlockDisplay::Row& line : display_.rows) {
    lines->append(*row(line.hasGlyphColumn, line.glyph, lineRowText(line.runs, colors, font),
                       line.accessibilityLabel));
  }
  if (display_.hasRule) lines->append(*Gtk::make_managed<MathRule>(colors.math.withAlpha(0.2)));
  if (display_.aggregate) {
    const MathBlockDisplay::AggregateRow& aggregate = *display_.aggregate;
    RowText text = lineRowText(aggregate.runs, colors, font);
    // The annotation joins the same text instead of a second label, so it stays on the result's
    // baseline and wraps with it.
    if (aggregate.annotation) {
      text.append(
          lineRowText({{.text = u"  " + *aggregate.annotation, .color = LineColor::secondary}},
                      colors, settings_.resolveContentFont(mathFace, size * 0.78)));
    }
    Gtk::Box* box = row(aggregate.hasGlyphColumn, kf::Text(u"="), std::move(text),
                        aggregate.accessibilityLabel);
    box->set_name("mathBlockAggregate");
    lines->append(*box);
  }
}

}  // namespace kestrow::rendered::ui
