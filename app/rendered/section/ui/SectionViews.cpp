#include "app/rendered/section/ui/SectionViews.h"

#include <algorithm>
#include <cmath>
#include <string>

#include <gtk/gtk.h>
#include <sigc++/functors/mem_fun.h>

#include "app/clipboard/copytext/NoteCopyText.h"
#include "app/rendered/itemviews/ui/ItemViewEnvironment.h"
#include "app/rendered/itemviews/ui/RowLinkActions.h"
#include "app/rendered/rows/ui/RichTextRowWidget.h"
#include "app/rendered/section/ui/CategoryGroupView.h"
#include "app/rendered/section/ui/CategoryItemViews.h"
#include "app/rendered/section/ui/CollapseButtonFocus.h"
#include "app/rendered/section/ui/Drawing.h"
#include "app/rendered/section/ui/SectionEnvironment.h"
#include "app/rendered/section/ui/SectionMetadataChip.h"
#include "app/rendered/settings/RenderSettings.h"
#include "app/themes/Theme.h"
#include "app/themes/ui/DesktopMotion.h"

namespace kestrow::rendered::ui {

namespace {

// A line 1 point high in one colour.
class Rule : public Gtk::Widget {
 public:
  explicit Rule(kf::Rgba color) : color_(color) {
    // Drawn decoration: not read.
    gtk_accessible_update_state(GTK_ACCESSIBLE(gobj()), GTK_ACCESSIBLE_STATE_HIDDEN, TRUE, -1);
    set_size_request(-1, 1);
    set_hexpand(true);
  }

 protected:
  void snapshot_vfunc(const Glib::RefPtr<Gtk::Snapshot>& snapshot) override {
    fillRounded(snapshot, 0, 0, get_width(), get_height(), {}, color_);
  }

 private:
  kf::Rgba color_;
};

// A heading's title and, right after its text, its metadata pills. The title takes the width
// the pills leave, so a long title wraps before them, and the pills stand after its text. A box
// cannot do this: it gives a label either the free width (the pills then stand at the end) or
// its natural width, at which a label may break its last letters onto a line of their own.
class TitleAndPills : public Gtk::Widget {
 public:
  TitleAndPills(Gtk::Widget& title, Gtk::Widget* pills)
      : Glib::ObjectBase("KestrowHeadingTitleAndPills"), title_(&title), pills_(pills) {
    // Layout only: read as a group, its title and pills speak for themselves.
    g_object_set(gobj(), "accessible-role", GTK_ACCESSIBLE_ROLE_GROUP, nullptr);
    title_->set_parent(*this);
    if (pills_ != nullptr) pills_->set_parent(*this);
    set_hexpand(true);
    // Managed, the widget's destructor runs only once the toolkit has finalized it, and
    // finalizing must find no child left: they go when the widget is disposed.
    disposed_ = signal_destroy().connect([this] { unparentChildren(); });
  }
  ~TitleAndPills() override {
    disposed_.disconnect();
    unparentChildren();
  }

 protected:
  Gtk::SizeRequestMode get_request_mode_vfunc() const override {
    return Gtk::SizeRequestMode::HEIGHT_FOR_WIDTH;
  }
  void measure_vfunc(Gtk::Orientation orientation, int forSize, int& minimum, int& natural,
                     int& minimumBaseline, int& naturalBaseline) const override {
    minimumBaseline = -1;
    naturalBaseline = -1;
    minimum = 0;
    natural = 0;
    if (title_ == nullptr) return;
    const Extent pills = pillsWidth();
    if (orientation == Gtk::Orientation::HORIZONTAL) {
      const Extent title = titleWidth();
      minimum = title.minimum + pills.minimum;
      natural = title.natural + pills.natural;
      return;
    }
    const int titleWidth = forSize < 0 ? -1 : titleWidthIn(forSize);
    const Extent title = extent(*title_, orientation, titleWidth);
    Extent pillsHeight;
    if (pills_ != nullptr) pillsHeight = extent(*pills_, orientation, -1);
    minimum = std::max(title.minimum, pillsHeight.minimum);
    natural = std::max(title.natural, pillsHeight.natural);
  }
  void size_allocate_vfunc(int width, int height, int) override {
    if (title_ == nullptr) return;
    const int titleWidth = titleWidthIn(width);
    title_->size_allocate(Gtk::Allocation(0, 0, titleWidth, height), -1);
    if (pills_ == nullptr) return;
    // After the text's width, not the title's: a label allocated just its natural width may
    // still break its last letters onto a line of their own, so it keeps the room and the pills
    // stand over the room its text leaves. Text running right to left ends at the room's end.
    const int text = std::min(titleWidth, this->titleWidth().natural);
    const int pillsLeft = (isRightToLeft() ? titleWidth : text) + spacing();
    const int shown = std::min(pillsWidth().natural - spacing(), width - pillsLeft);
    pills_->size_allocate(Gtk::Allocation(pillsLeft, 0, std::max(0, shown), height), -1);
  }

 private:
  struct Extent {
    int minimum = 0;
    int natural = 0;
  };

  static Extent extent(const Gtk::Widget& widget, Gtk::Orientation orientation, int forSize) {
    Extent size;
    int minimumBaseline = -1;
    int naturalBaseline = -1;
    widget.measure(orientation, forSize, size.minimum, size.natural, minimumBaseline,
                   naturalBaseline);
    return size;
  }
  [[nodiscard]] static int spacing() { return static_cast<int>(headingRowSpacing); }
  // The pills' width with the space before them; none without pills.
  [[nodiscard]] Extent pillsWidth() const {
    if (pills_ == nullptr) return {};
    const Extent pills = extent(*pills_, Gtk::Orientation::HORIZONTAL, -1);
    return {.minimum = pills.minimum + spacing(), .natural = pills.natural + spacing()};
  }
  // The title's widths; a rich row asks for none of its own, its text's width is its natural one.
  // A plain title asks for its narrowest width; only pills after it make its text's width count.
  [[nodiscard]] Extent titleWidth() const {
    if (const auto* rich = dynamic_cast<const RichTextRowWidget*>(title_)) {
      return {.minimum = 0, .natural = static_cast<int>(std::ceil(rich->unwrappedWidth()))};
    }
    Extent title = extent(*title_, Gtk::Orientation::HORIZONTAL, -1);
    if (const auto* plain = dynamic_cast<const HeadingTitle*>(title_); plain && pills_) {
      title.natural = std::max(title.minimum, plain->unwrappedWidth());
    }
    return title;
  }
  // The title takes what the pills leave, never less than its minimum.
  [[nodiscard]] int titleWidthIn(int width) const {
    const Extent title = titleWidth();
    return std::max(title.minimum, width - pillsWidth().natural);
  }
  [[nodiscard]] bool isRightToLeft() const {
    // A rich row's layout takes its direction from its text, as a label's does.
    if (auto* rich = dynamic_cast<RichTextRowWidget*>(title_)) return rich->isRightToLeft();
    auto* plain = dynamic_cast<HeadingTitle*>(title_);
    return plain != nullptr && plain->isRightToLeft();
  }
  void unparentChildren() {
    if (title_ != nullptr) title_->unparent();
    if (pills_ != nullptr) pills_->unparent();
    title_ = nullptr;
    pills_ = nullptr;
  }

  // Managed children: they go once unparented.
  Gtk::Widget* title_ = nullptr;
  Gtk::Widget* pills_ = nullptr;
  sigc::connection disposed_;
};

void setAccessible(Gtk::Widget& widget, GtkAccessibleProperty property, const kf::Text& text) {
  const std::string utf8 = kf::toUtf8(text);
  gtk_accessible_update_property(GTK_ACCESSIBLE(widget.gobj()), property, utf8.c_str(), -1);
}

void setAccessibleLabel(Gtk::Widget& widget, const kf::Text& text) {
  setAccessible(widget, GTK_ACCESSIBLE_PROPERTY_LABEL, text);
}

}  // namespace

SectionHeadingView::SectionHeadingView(RenderedSectionPtr section,
                                       std::shared_ptr<const SectionEnvironment> environment,
                                       Options options)
    : FlashBox(Gtk::Orientation::VERTICAL, static_cast<int>(headingStackSpacing)),
      section_(std::move(section)),
      environment_(std::move(environment)),
      options_(std::move(options)) {
  set_name("sectionHeading");
  // Screen readers reach the sections by heading; the label says which ("Section: ...").
  g_object_set(gobj(), "accessible-role", GTK_ACCESSIBLE_ROLE_HEADING, nullptr);
  setFlashColor(drawn(environment_->theme().copyFlash));
  chevron_.set_has_frame(false);
  chevron_.set_size_request(static_cast<int>(chevronFrame), static_cast<int>(chevronFrame));
  chevron_.set_valign(Gtk::Align::CENTER);
  chevron_.set_child(chevronImage_);
  // The chevron's button is labelled by the section's state: the picture itself is not read.
  gtk_accessible_update_state(GTK_ACCESSIBLE(chevronImage_.gobj()), GTK_ACCESSIBLE_STATE_HIDDEN,
                              TRUE, -1);
  chevron_.signal_clicked().connect([this] {
    if (chevron_.is_focus()) {
      rememberFocusedCollapse(chevron_, section_->id(),
                              options_.collapse == CollapseState::collapsed
                                  ? CollapseState::expanded
                                  : CollapseState::collapsed);
    }
    if (options_.onToggleCollapse) options_.onToggleCollapse();
  });
  // Shown again in a new row, or in a view made for the new state, it takes back the focus the
  // press left.
  chevron_.signal_map().connect([this] {
    if (takesRememberedCollapseFocus(chevron_, section_->id(), options_.collapse)) {
      chevron_.grab_focus();
    }
  });
  // Taken off screen while it holds the focus (the pane builds the section's view again), it
  // hands the focus to the chevron of the view built in its place.
  chevron_.signal_unmap().connect([this] {
    if (chevron_.is_focus()) {
      rememberFocusedCollapseForRebuild(chevron_, section_->id(), options_.collapse);
    }
  });

  click_ = Gtk::GestureClick::create();
  click_->set_button(GDK_BUTTON_PRIMARY);
  click_->signal_released().connect([this](int, double x, double y) {
    // The chevron handles its own clicks; a click on it never copies.
    Gtk::Widget* row = click_->get_widget();
    for (Gtk::Widget* picked = row->pick(x, y); picked != nullptr; picked = picked->get_parent()) {
      if (picked == &chevron_) return;
      if (picked == row) break;
    }
    activateRow();
  });
  motion_ = Gtk::EventControllerMotion::create();
  motion_->signal_enter().connect([this](double, double) { setHovered(PointerOver::yes); });
  // A row built anew under a resting pointer hears of it at the pointer's next move.
  motion_->signal_motion().connect([this](double, double) {
    if (hovered_ != PointerOver::yes) setHovered(PointerOver::yes);
  });
  motion_->signal_leave().connect([this] { setHovered(PointerOver::no); });

  connections_.push_back(section_->headingChanged().connect([this] { refresh(); }));
  connections_.push_back(section_->headingSegmentsChanged().connect([this] { refresh(); }));
  // A rich title keys its timers by the heading's line, which lines put in above it move.
  connections_.push_back(section_->sectionLineNumberChanged().connect([this] { refresh(); }));
  connections_.push_back(section_->categoryGroupsChanged().connect([this] {
    followGroups();
    refresh();
  }));
  if (RenderSettings* settings = environment_->context.settings) {
    connections_.push_back(settings->renderedFontSize.changed().connect([this] { refresh(); }));
  }
  followGroups();
  refresh();
}

SectionHeadingView::~SectionHeadingView() {
  // The row goes with the heading's children, after this: it must not call back into it.
  if (Gtk::Widget* row = click_->get_widget()) {
    row->remove_controller(click_);
    row->remove_controller(motion_);
  }
  for (auto& connection : connections_) connection.disconnect();
  for (auto& connection : groupConnections_) connection.disconnect();
}

void SectionHeadingView::setCollapsed(CollapseState collapse) {
  if (options_.collapse == collapse) return;
  options_.collapse = collapse;
  refresh();
}

void SectionHeadingView::setHovered(PointerOver hovered) {
  hovered_ = hovered;
  refreshChevron();
}

void SectionHeadingView::refreshChevron() {
  themes::ui::fadeOpacity(chevron_, chevronOpacity(options_.collapse, hovered_),
                          chevronFadeSeconds);
  chevronImage_.set_from_icon_name(
      options_.collapse == CollapseState::collapsed ? "pan-end-symbolic" : "pan-down-symbolic");
  setAccessibleLabel(chevron_, collapseButtonLabel(options_.collapse));
}

SectionHeadingView::Look SectionHeadingView::currentLook() const {
  // One copy of the heading's segments serves both readings.
  const std::optional<HeadingSegments::Segments> segments = section_->headingSegments();
  Look look{.heading = section_->heading(),
            .metadata = headingMetadata(segments),
            .fontSize = environment_->fontSize(),
            .collapse = options_.collapse};
  if (look.heading) {
    // A section with a heading always has its line; the timers the title draws are kept under it.
    look.richTitle = richHeadingTitle(*look.heading, segments, drawn(environment_->theme().heading),
                                      look.fontSize, section_->sectionLineNumber().value_or(0));
  }
  if (look.heading && options_.collapse == CollapseState::collapsed) {
    look.hint = hiddenItemsHint(*section_);
  }
  return look;
}

void SectionHeadingView::followGroups() {
  // The hint counts the groups' items: follow the groups shown now.
  for (auto& connection : groupConnections_) connection.disconnect();
  groupConnections_.clear();
  for (const auto& group : section_->categoryGroups()) {
    groupConnections_.push_back(group->nodesChanged().connect([this] { refresh(); }));
  }
}

void SectionHeadingView::refresh() {
  // Most calls come from an edit among the section's items, which changes nothing the row
  // shows unless the section is collapsed and the count moved.
  Look look = currentLook();
  if (builtLook_ == look) return;
  // Words typed in the heading change the title alone: the row's widgets stay, the title's
  // style with them. A rich title takes its new values in place; one that turns plain, or the
  // other way, is built again.
  const auto wordsOnly = [&](const Look& built) {
    Look retitled = built;
    retitled.heading = look.heading;
    if (built.richTitle && look.richTitle) retitled.richTitle = look.richTitle;
    return (title_ != nullptr || richTitle_ != nullptr) && built.heading && look.heading &&
           retitled == look;
  };
  if (builtLook_ && wordsOnly(*builtLook_)) {
    retitle(look);
  } else {
    build(look);
  }
  builtLook_ = std::move(look);
}

void SectionHeadingView::retitle(const Look& look) {
  ++titleUpdates_;
  if (look.richTitle) {
    showRichTitle(*look.richTitle);
  } else {
    title_->setText(*look.heading);
  }
  setAccessibleLabel(*this, sectionAccessibilityLabel(*look.heading));
}

Gtk::Widget& SectionHeadingView::makeRichTitle(const RowItemValues& values) {
  richEnvironment_ = itemViewEnvironment(*environment_);
  richTitle_ =
      Gtk::make_managed<RichTextRowWidget>(richEnvironment_->live(), *richEnvironment_->pango);
  // Read as the label a plain title is: by the words it draws.
  g_object_set(richTitle_->gobj(), "accessible-role", GTK_ACCESSIBLE_ROLE_LABEL, nullptr);
  // Its links are its own actions (the toolkit holds the group for the title's life).
  RichTextRowWidget* title = richTitle_;
  gtk_widget_insert_action_group(title->gobj(), "link",
                                 makeRowLinkActions([title] { return title; }).get());
  // A ticking timer or a loaded picture changes the drawn words without an update.
  richTitle_->textRebuilt().connect(sigc::mem_fun(*this, &SectionHeadingView::nameRichTitle));
  showRichTitle(values);
  return *richTitle_;
}

void SectionHeadingView::showRichTitle(const RowItemValues& values) {
  richTitle_->update(values, richEnvironment_->row);
  nameRichTitle();
}

void SectionHeadingView::nameRichTitle() {
  if (richTitle_ != nullptr) setAccessibleLabel(*richTitle_, titleText());
}

kf::Text SectionHeadingView::titleText() const {
  if (richTitle_ != nullptr) return richTitle_->model().shownText().spokenWords();
  if (title_ != nullptr) return kf::toUtf16(title_->text());
  return {};
}

void SectionHeadingView::build(const Look& look) {
  ++rowBuilds_;
  // The chevron and the row's controllers are members: take them off the old row before the
  // row goes.
  if (Gtk::Widget* parent = chevron_.get_parent()) {
    dynamic_cast<Gtk::Box&>(*parent).remove(chevron_);
  }
  if (Gtk::Widget* row = click_->get_widget()) {
    row->remove_controller(click_);
    row->remove_controller(motion_);
    setHovered(PointerOver::no);
  }
  while (Gtk::Widget* child = get_first_child()) remove(*child);
  hint_ = nullptr;
  title_ = nullptr;
  richTitle_ = nullptr;
  richEnvironment_.reset();
  const auto& heading = look.heading;
  set_visible(heading.has_value());
  if (!heading) return;

  const SectionEnvironment& env = *environment_;
  const themes::Theme& theme = env.theme();
  const kf::Rgba headingColor = drawn(theme.heading);
  const auto metrics = sectionHeadingMetrics(look.fontSize);
  set_margin_top(static_cast<int>(headingTopPadding));

  auto* row = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL,
                                          static_cast<int>(headingRowSpacing));
  row->set_name("headingRow");
  gtk_widget_set_cursor_from_name(row->Gtk::Widget::gobj(), "pointer");
  // A rich heading (links, embeds, metadata) is drawn by the rich row without tracking; any
  // other is its text verbatim.
  Gtk::Widget* title = nullptr;
  if (look.richTitle) {
    title = &makeRichTitle(*look.richTitle);
  } else {
    title_ = Gtk::make_managed<HeadingTitle>(
        *heading,
        LabelStyle{
            .size = metrics.titleSize, .medium = true, .color = headingColor, .tracking = 0.3});
    title = title_;
  }
  title->set_name("headingTitle");
  title->set_hexpand(true);
  // The title and its pills take the row's free width together, the pills right after the
  // title's text.
  Gtk::Widget* pills = nullptr;
  if (look.metadata) {
    pills = Gtk::make_managed<SectionMetadataChip>(*look.metadata, theme, look.fontSize);
  }
  row->append(*Gtk::make_managed<TitleAndPills>(*title, pills));
  // The count of hidden items stands in the row against the chevron, where a long title wraps
  // before it instead of running under it.
  Gtk::Box* trailing = row;
  if (look.collapse == CollapseState::collapsed) {
    if (const auto& text = look.hint) {
      hint_ = Gtk::make_managed<Gtk::Label>();
      styleLabel(*hint_, *text,
                 {.size = metrics.hintSize, .color = headingColor.withAlpha(hintOpacity)});
      hint_->set_wrap(false);
      hint_->set_name("hiddenItemsHint");
      hint_->set_valign(Gtk::Align::CENTER);
      hint_->set_can_target(false);
      trailing = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 0);
      trailing->append(*hint_);
      row->append(*trailing);
    }
  }
  chevronImage_.set_pixel_size(static_cast<int>(metrics.chevronSize + 0.5));
  trailing->append(chevron_);
  refreshChevron();
  // The row alone takes the clicks and the hover: not the rule under it, nor the padding above.
  row->add_controller(click_);
  row->add_controller(motion_);
  append(*row);
  append(*Gtk::make_managed<Rule>(headingColor.withAlpha(headingRuleOpacity)));
  setAccessibleLabel(*this, sectionAccessibilityLabel(*heading));
  setAccessible(*this, GTK_ACCESSIBLE_PROPERTY_DESCRIPTION,
                sectionAccessibilityValue(look.collapse));
}

void SectionHeadingView::activateRow() {
  pendingCopy_ = kf::MainTimer(kf::mainLoopNow(), [this] { copySection(); });
}

void SectionHeadingView::copySection() {
  if (!section_->heading()) return;
  const SectionEnvironment& env = *environment_;
  const CopyFormat format = env.copyFormat();
  if (env.pasteboard) {
    env.pasteboard->write(clipboard::sectionCopyText(*section_, env.context.findDirectives,
                                                     env.context.vaultURL, format),
                          format);
  }
  if (options_.onCopyFlash) {
    options_.onCopyFlash(*section_);
    return;
  }
  if (options_.externalCopyFlash) {
    options_.externalCopyFlash();
    return;
  }
  flash().start();
}

SectionView::SectionView(RenderedSectionPtr section,
                         std::shared_ptr<const SectionEnvironment> environment,
                         CollapseState collapse, std::function<void()> onToggleCollapse)
    : FlashBox(Gtk::Orientation::VERTICAL, static_cast<int>(sectionStackSpacing)),
      section_(std::move(section)),
      environment_(std::move(environment)),
      collapse_(collapse),
      onToggleCollapse_(std::move(onToggleCollapse)) {
  set_name("section");
  setFlashColor(drawn(environment_->theme().copyFlash));
  connections_.push_back(section_->categoryGroupsChanged().connect([this] { refreshGroups(); }));
  // The heading view follows its text; the section only adds or drops it.
  connections_.push_back(section_->headingChanged().connect([this] {
    if (section_->heading().has_value() != (heading_ != nullptr)) rebuild();
  }));
  rebuild();
}

SectionView::~SectionView() {
  for (auto& connection : connections_) connection.disconnect();
}

void SectionView::setCollapsed(CollapseState collapse) {
  if (collapse_ == collapse) return;
  collapse_ = collapse;
  rebuild();
}

void SectionView::applyPendingChanges() {
  for (CategoryGroupView* group : groups_) group->applyPendingChanges();
}

std::vector<uint64_t> SectionView::drawnRevisions() const {
  // The view's own count moves whenever the heading or a group view is made or dropped, so
  // the counts after it always belong to the same views when it is equal.
  std::vector<uint64_t> revisions{builds_, heading_ != nullptr ? heading_->rowBuilds() : 0,
                                  heading_ != nullptr ? heading_->titleUpdates() : 0};
  for (const CategoryGroupView* group : groups_) revisions.push_back(group->drawnRevision());
  return revisions;
}

void SectionView::rebuild() {
  ++builds_;
  while (Gtk::Widget* child = get_first_child()) remove(*child);
  heading_ = nullptr;
  groupsBox_ = nullptr;
  groups_.clear();
  if (section_->heading()) {
    heading_ = Gtk::make_managed<SectionHeadingView>(
        section_, environment_,
        SectionHeadingView::Options{.collapse = collapse_,
                                    .onToggleCollapse = onToggleCollapse_,
                                    .externalCopyFlash = [this] { flash().start(); }});
    append(*heading_);
  }
  if (collapse_ == CollapseState::collapsed) return;
  groupsBox_ =
      Gtk::make_managed<Gtk::Box>(Gtk::Orientation::VERTICAL, static_cast<int>(groupStackSpacing));
  append(*groupsBox_);
  refreshGroups();
}

void SectionView::refreshGroups() {
  if (groupsBox_ == nullptr) return;
  ++builds_;
  // Groups the section still shows keep their views, in the new order.
  std::vector<CategoryGroupView*> next;
  Gtk::Widget* previous = nullptr;
  for (const auto& group : section_->categoryGroups()) {
    auto found = std::find_if(groups_.begin(), groups_.end(),
                              [&](CategoryGroupView* view) { return view->group() == group; });
    CategoryGroupView* view = nullptr;
    if (found != groups_.end()) {
      view = *found;
      groups_.erase(found);
      if (previous == nullptr) {
        groupsBox_->reorder_child_at_start(*view);
      } else {
        groupsBox_->reorder_child_after(*view, *previous);
      }
    } else {
      view = Gtk::make_managed<CategoryGroupView>(group, environment_);
      if (previous == nullptr) {
        groupsBox_->insert_child_at_start(*view);
      } else {
        groupsBox_->insert_child_after(*view, *previous);
      }
    }
    next.push_back(view);
    previous = view;
  }
  for (CategoryGroupView* gone : groups_) groupsBox_->remove(*gone);
  groups_ = std::move(next);
}

std::map<int64_t, double> SectionView::anchorFrames(Gtk::Widget& root) const {
  std::map<int64_t, double> frames;
  for (const CategoryGroupView* group : groups_) {
    for (const auto& [line, y] : group->anchorFrames(root)) {
      auto [it, inserted] = frames.try_emplace(line, y);
      if (!inserted) it->second = std::min(it->second, y);
    }
  }
  return frames;
}

}  // namespace kestrow::rendered::ui
