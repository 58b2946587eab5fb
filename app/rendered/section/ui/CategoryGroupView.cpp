#include "app/rendered/section/ui/CategoryGroupView.h"

#include <algorithm>
#include <string>
#include <vector>

#include <gtkmm/label.h>
#include <pango/pango.h>
#include <pangomm/layout.h>

#include "app/clipboard/copytext/BlockCopyText.h"
#include "app/clipboard/copytext/ItemCopyText.h"
#include "app/clipboard/copytext/TableCopyText.h"
#include "app/media/gallery/ui/MediaGalleryView.h"
#include "app/rendered/NumberedListOrdinals.h"
#include "app/rendered/itemviews/ItemText.h"
#include "app/rendered/itemviews/ui/ItemViewEnvironment.h"
#include "app/rendered/itemviews/ui/RowLinkActions.h"
#include "app/rendered/itemviews/ui/TextItemViews.h"
#include "app/rendered/mathtimers/ui/Factories.h"
#include "app/rendered/rows/RowInteraction.h"
#include "app/rendered/rows/RowServices.h"
#include "app/rendered/rows/ui/RichTextRowWidget.h"
#include "app/rendered/section/BlockCards.h"
#include "app/rendered/section/CategoryGroupModel.h"
#include "app/rendered/section/ui/BlockCardViews.h"
#include "app/rendered/section/ui/BlockHosts.h"
#include "app/rendered/section/ui/CategoryItemViews.h"
#include "app/rendered/section/ui/CopyableItem.h"
#include "app/rendered/section/ui/Drawing.h"
#include "app/rendered/section/ui/RichBlockPlacement.h"
#include "app/rendered/section/ui/SectionEnvironment.h"
#include "app/rendered/settings/RenderSettings.h"
#include "app/themes/Theme.h"
#include "core/document/ItemNode.h"
#include "platform/base/Defaults.h"

namespace kestrow::rendered::ui {

namespace {

constexpr int chunkSpacing = 6;

// What a copyable wrapper copies, whether it is made or kept.
CopyableItem::Options copyOptions(std::function<kf::Text()> copyText,
                                  std::optional<CopyFormat> format) {
  return {.copyContentProvider = std::move(copyText), .copyFormatOverride = format};
}

// What the wrapper of `node`'s row copies, whether it is made or kept, and for a loose task
// what its click toggles. A line copies with the two built-in callout definitions, not the
// user's: a copy does not depend on how the user styled a callout.
CopyableItem::Options rowCopyOptions(const ItemNodePtr& node, int64_t displayNumber, RowPlace place,
                                     const std::shared_ptr<const SectionEnvironment>& environment,
                                     CopyFormat format) {
  // The copies read the directives where the section's environment holds them (the copyable
  // holds it already): a copy of them a row would be the largest thing the row keeps.
  CopyableItem::Options options{.copyContentProvider = [node, format, displayNumber, environment] {
    return clipboard::itemCopyText(*node, displayNumber, environment->context.findDirectives,
                                   markup::CalloutStore::defaultStore(), format)
        .value_or(kf::Text());
  }};
  if (togglesTask(*node, place, environment->context.currentNoteVaultPath)) {
    // The task's fields are read when clicked, so the request names the task as it is then.
    options.onPrimaryTap = [environment, node] {
      postTaskToggle(environment->notificationCenter(), *node,
                     *environment->context.currentNoteVaultPath, environment->nodeAtLine);
    };
  }
  return options;
}

// The text an item's row draws: its rich or simple text, else a bare label (a math line in a
// compact preview); none in a row without text.
Gtk::Widget* rowText(Gtk::Widget& view) {
  Gtk::Label* label = nullptr;
  std::vector<Gtk::Widget*> pending{&view};
  while (!pending.empty()) {
    Gtk::Widget* widget = pending.back();
    pending.pop_back();
    if (auto* text = dynamic_cast<RichOrSimpleText*>(widget)) return text;
    if (label == nullptr) label = dynamic_cast<Gtk::Label*>(widget);
    for (Gtk::Widget* child = widget->get_last_child(); child != nullptr;
         child = child->get_prev_sibling()) {
      pending.push_back(child);
    }
  }
  return label;
}

// The widget a block host's card is read by: the card it shows.
Gtk::Widget& hostedCard(Gtk::Widget& host) {
  Gtk::Widget* card = host.get_first_child();
  return card != nullptr ? *card : host;
}

// The widget a plain text row is read by: its text, which is named by its words (the row view
// around it has no name of its own).
Gtk::Widget* namedRowText(Gtk::Widget& view) {
  auto* text = dynamic_cast<RichOrSimpleText*>(rowText(view));
  if (text == nullptr) return nullptr;
  if (RichTextRowWidget* rich = text->richRow()) return rich;
  return text->simpleText();
}

// The natural width of `widget`, which for a text is its width on one line.
double naturalWidth(Gtk::Widget& widget) {
  int minimum = 0;
  int natural = 0;
  int minimumBaseline = 0;
  int naturalBaseline = 0;
  widget.measure(Gtk::Orientation::HORIZONTAL, -1, minimum, natural, minimumBaseline,
                 naturalBaseline);
  return natural;
}

// Whether a layout of `text` made on `widget` runs right to left, as the widget's own layout
// takes its direction from its text.
bool runsRightToLeft(Gtk::Widget& widget, const Glib::ustring& text) {
  const auto layout = widget.create_pango_layout(text);
  return pango_layout_get_direction(layout->gobj(), 0) == PANGO_DIRECTION_RTL;
}

// The parts of an item's row as it is laid out now, for where a click lands on it. A text row
// without text counts as a whole (it draws only its marker, or nothing).
ItemRowGeometry itemRowGeometry(Gtk::Widget& view, ContentSpan span) {
  if (span == ContentSpan::fullRow) return {.span = span};
  Gtk::Widget* text = rowText(view);
  double textX = 0;
  double textY = 0;
  if (text == nullptr || !text->translate_coordinates(view, 0, 0, textX, textY)) {
    return {.span = ContentSpan::fullRow};
  }
  ItemRowGeometry geometry{
      .span = span, .textStart = textX, .textBoxWidth = static_cast<double>(text->get_width())};
  if (auto* label = dynamic_cast<Gtk::Label*>(text)) {
    geometry.lineWidth = naturalWidth(*label);
    geometry.isRightToLeft = runsRightToLeft(*label, label->get_text());
    return geometry;
  }
  auto& both = dynamic_cast<RichOrSimpleText&>(*text);
  if (RichTextRowWidget* rich = both.richRow()) {
    geometry.lineWidth = rich->lineWidth();
    geometry.isRightToLeft = rich->runsRightToLeft();
  } else if (SimpleTextView* simple = both.simpleText()) {
    geometry.lineWidth = simple->lineWidth();
    if (simple->text().string) {
      geometry.isRightToLeft = runsRightToLeft(*simple, kf::toUtf8(simple->text().string->text()));
    }
  }
  return geometry;
}

// The lines of a block as plain labels.
Gtk::Widget* linesView(const std::vector<ItemNodePtr>& items, const SectionEnvironment& env,
                       const char* name, bool monospace) {
  auto* box = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::VERTICAL, 2);
  box->set_name(name);
  for (const auto& item : items) {
    auto* label = Gtk::make_managed<Gtk::Label>();
    styleLabel(
        *label, item->displayContent().value_or(item->contentRawText()),
        {.size = env.fontSize(), .color = drawn(env.theme().renderedText), .monospace = monospace});
    box->append(*label);
  }
  return box;
}

// What a built chunk is kept under: the node of its first item and its view kind (a chunk
// without items: its id, which holds its line). Lines are left out so that a chunk an edit
// above only moved keeps its view.
kf::Text builtKey(const ChunkValue& chunk, ChunkViewKind kind) {
  const auto node = chunk.firstNode();
  kf::Text key = node ? u"n" + kf::toUtf16(std::to_string(node->raw)) : chunk.id();
  key += u"/";
  key += kf::toUtf16(std::to_string(static_cast<int>(kind)));
  return key;
}

// Whether two numberings of a chunk draw the same: a loose item's ordinal counts only on a
// numbered row, so rows below a line typed or removed keep their views unless they show it.
bool drawsTheSame(const IndexedChunk& built, const IndexedChunk& now) {
  if (!(built.chunk == now.chunk)) return false;
  if (built.looseIndex == now.looseIndex) return true;
  return now.chunk.kind != ChunkValue::Kind::loose ||
         now.chunk.items.front()->type() != markup::ItemType::numbered;
}

}  // namespace

int64_t CategoryGroupView::Entry::line() const {
  return anchorItem ? anchorItem->lineNumber() : anchorLine;
}

CategoryGroupView::CategoryGroupView(CategoryGroupPtr group,
                                     std::shared_ptr<const SectionEnvironment> environment,
                                     std::optional<ChunkRange> chunkRange)
    : Gtk::Box(Gtk::Orientation::VERTICAL, chunkSpacing),
      group_(std::move(group)),
      environment_(std::move(environment)),
      chunkRange_(chunkRange) {
  set_name("categoryGroup");
  anchorChunkRange();
  observeSources();
  rebuild();
}

CategoryGroupView::~CategoryGroupView() {
  for (auto& connection : sourceConnections_) connection.disconnect();
  for (auto& [key, built] : built_) {
    for (auto& connection : built.connections) connection.disconnect();
  }
}

void CategoryGroupView::setChunkRange(std::optional<ChunkRange> chunkRange) {
  chunkRange_ = chunkRange;
  anchorChunkRange();
  rebuild();
}

void CategoryGroupView::anchorChunkRange() {
  rangeFirstNode_.reset();
  if (!chunkRange_) return;
  const auto& chunks = group_->chunkNodes();
  if (chunkRange_->lower < 0 || chunkRange_->lower >= static_cast<int64_t>(chunks.size())) return;
  rangeFirstNode_ = chunks[static_cast<size_t>(chunkRange_->lower)].firstNode();
}

void CategoryGroupView::followChunkRange(const GroupNumbering& numbering) {
  if (!chunkRange_ || !rangeFirstNode_) return;
  const auto& indexed = numbering.indexed;
  const auto count = static_cast<int64_t>(indexed.size());
  auto startsHere = [&](int64_t index) {
    return index >= 0 && index < count &&
           indexed[static_cast<size_t>(index)].chunk.firstNode() == rangeFirstNode_;
  };
  if (startsHere(chunkRange_->lower)) return;
  // Most moves are a few chunks: look near the old start first.
  const int64_t length = chunkRange_->upper - chunkRange_->lower;
  for (int64_t distance = 1; distance < count; ++distance) {
    for (const int64_t index : {chunkRange_->lower + distance, chunkRange_->lower - distance}) {
      if (!startsHere(index)) continue;
      chunkRange_ = ChunkRange{.lower = index, .upper = std::min(index + length, count)};
      return;
    }
  }
}

void CategoryGroupView::scheduleRebuild() {
  if (pendingRebuild_.isPending()) return;
  pendingRebuild_ = kf::MainTimer(kf::mainLoopNow(), [this] { rebuild(); });
}

void CategoryGroupView::invalidateAll() {
  allDirty_ = true;
  scheduleRebuild();
}

void CategoryGroupView::observeSources() {
  auto follow = [this](sigc::signal<void()>& signal, bool everything) {
    sourceConnections_.push_back(signal.connect([this, everything] {
      if (everything) {
        invalidateAll();
      } else {
        scheduleRebuild();
      }
    }));
  };
  // New chunks compare by value with the built ones; the tier changes copied headings.
  follow(group_->chunkNodesChanged(), false);
  follow(group_->sortTierChanged(), true);
  if (RenderSettings* settings = environment_->context.settings) {
    follow(settings->allowLinkPreviews.changed(), true);
    follow(settings->copyFormatRaw.changed(), true);
    follow(settings->tableCopyFormatRaw.changed(), true);
    follow(settings->renderedFontSize.changed(), true);
  }
  sourceConnections_.push_back(
      environment_->settingsStore().changed.connect([this](const std::string& key) {
        if (key == markup::calloutDefinitionsKey) invalidateAll();
      }));
}

void CategoryGroupView::observeItems(BuiltChunk& built, const kf::Text& key) {
  for (const auto& item : built.indexed.chunk.items) {
    // A task row follows its node's completion itself (and fades to it), drawing otherwise:
    // only another row is built again for it.
    built.connections.push_back(item->isCompletedChanged().connect([this, key] {
      const auto it = built_.find(key);
      if (it != built_.end() && it->second.task != nullptr) {
        ++drawnRevision_;
      } else if (it != built_.end()) {
        it->second.isDirty = true;
      }
      scheduleRebuild();
    }));
    for (sigc::signal<void()>* signal :
         {&item->typeChanged(), &item->calloutIdChanged(), &item->displayContentChanged(),
          &item->ownLanguageHintChanged()}) {
      built.connections.push_back(signal->connect([this, key] {
        if (auto it = built_.find(key); it != built_.end()) it->second.isDirty = true;
        scheduleRebuild();
      }));
    }
    built.connections.push_back(item->contentChanged().connect([this, key] {
      if (auto it = built_.find(key); it != built_.end()) it->second.wordsChanged = true;
      scheduleRebuild();
    }));
  }
}

void CategoryGroupView::discard(BuiltChunk& built) {
  for (auto& connection : built.connections) connection.disconnect();
  built.connections.clear();
  if (built.widget != nullptr) remove(*built.widget);
  built.widget = nullptr;
}

void CategoryGroupView::rebuild() {
  pendingRebuild_.cancel();
  inPass_ = true;
  calloutStore_ = environment_->calloutStore();
  copyFormat_ = environment_->copyFormat();
  const RenderSettings* settings = environment_->context.settings;
  const bool allow = settings ? settings->allowLinkPreviews.get() : true;
  const bool compact = environment_->context.isCompactMediaPreview;
  const GroupNumbering& numbering = group_->numbering();
  followChunkRange(numbering);
  const auto previewLines = previewLinesInForce(numbering, allow, compact);

  std::map<kf::Text, BuiltChunk> next;
  std::vector<uint64_t> drawnBefore;
  drawnBefore.reserve(entries_.size());
  for (const Entry& entry : entries_) drawnBefore.push_back(entry.viewNumber);
  entries_.clear();
  Gtk::Widget* previous = nullptr;
  bool redrawnInPlace = false;
  for (const IndexedChunk& indexed : visibleChunks(numbering, chunkRange_)) {
    const ChunkPresentation presentation =
        chunkPresentation(indexed.chunk, previewLines, previewsShown(allow, compact));
    kf::Text key = builtKey(indexed.chunk, presentation.kind);
    while (next.contains(key)) key += u"'";

    BuiltChunk built;
    auto old = built_.find(key);
    // The presentation's identity and anchor carry the line: a chunk that only moved is equal
    // (its items compare by node) and keeps its view.
    // A loose row whose words alone changed shows the new ones in place, while it draws in an
    // environment like the pass's, as it would be built again.
    const bool reusable = old != built_.end() && !allDirty_ && !old->second.isDirty &&
                          (!old->second.wordsChanged ||
                           (old->second.rowEnvironment() != nullptr &&
                            drawsAlike(*old->second.rowEnvironment(), *passItemEnvironment()))) &&
                          drawsTheSame(old->second.indexed, indexed) &&
                          old->second.presentation.kind == presentation.kind;
    ShownInPlace inPlace = ShownInPlace::no;
    if (!reusable && old != built_.end() && !allDirty_) {
      inPlace = showCalloutInPlace(old->second, indexed, presentation.kind)
                    ? ShownInPlace::redrawn
                    : showRowInPlace(old->second, indexed, presentation.kind);
    }
    if (reusable) {
      built = std::move(old->second);
      built_.erase(old);
      built.indexed = indexed;
      built.presentation = presentation;
      if (built.wordsChanged) {
        if (built.task != nullptr) {
          built.task->showWords();
        } else {
          built.showWordsOf(*indexed.chunk.items.front());
        }
        built.wordsChanged = false;
        redrawnInPlace = true;
      }
    } else if (inPlace != ShownInPlace::no) {
      // A callout block's lines changed under the same header, or a loose row's node was made
      // afresh: the card or row shows the chunk as it is now and copies it.
      built = std::move(old->second);
      built_.erase(old);
      for (auto& connection : built.connections) connection.disconnect();
      built.connections.clear();
      built.indexed = indexed;
      built.presentation = presentation;
      built.isDirty = false;
      built.wordsChanged = false;
      observeItems(built, key);
      if (inPlace == ShownInPlace::redrawn) redrawnInPlace = true;
    } else {
      if (old != built_.end()) {
        discard(old->second);
        built_.erase(old);
      }
      built.indexed = indexed;
      built.presentation = presentation;
      if (presentation.kind != ChunkViewKind::empty) {
        forgetMadeViews();
        built.widget = chunkView(indexed, presentation.kind);
        built.viewNumber = ++viewsBuilt_;
        if (presentation.kind == ChunkViewKind::itemRow) {
          built.task = madeTask_;
          built.plainText = madePlainText_;
          built.bullet = madeBullet_;
          built.numbered = madeNumbered_;
          built.rowCopy = madeRowCopy_;
        }
        if (presentation.kind == ChunkViewKind::calloutBlock) {
          built.calloutCard = madeCalloutCard_;
          built.calloutCopy = madeCalloutCopy_;
        }
        forgetMadeViews();
      }
      observeItems(built, key);
    }
    if (built.widget != nullptr) {
      const bool placed = built.widget->get_parent() != nullptr;
      if (previous == nullptr) {
        placed ? reorder_child_at_start(*built.widget) : insert_child_at_start(*built.widget);
      } else {
        placed ? reorder_child_after(*built.widget, *previous)
               : insert_child_after(*built.widget, *previous);
      }
      previous = built.widget;
      entries_.push_back({.identity = presentation.identity,
                          .anchorLine = presentation.anchorLine,
                          .kind = presentation.kind,
                          .widget = built.widget,
                          .viewNumber = built.viewNumber,
                          .anchorItem = indexed.chunk.items.empty()
                                            ? nullptr
                                            : indexed.chunk.items.front()});
    }
    next.emplace(std::move(key), std::move(built));
  }
  for (auto& [key, built] : built_) discard(built);
  built_ = std::move(next);
  allDirty_ = false;
  const bool drawsTheSameViews =
      std::equal(drawnBefore.begin(), drawnBefore.end(), entries_.begin(), entries_.end(),
                 [](uint64_t number, const Entry& entry) { return number == entry.viewNumber; });
  if (!drawsTheSameViews || redrawnInPlace) ++drawnRevision_;
  inPass_ = false;
  passItemEnvironment_ = nullptr;
}

const ItemViewEnvironment* CategoryGroupView::BuiltChunk::rowEnvironment() const {
  if (task != nullptr) return &task->environment();
  if (plainText != nullptr) return &plainText->environment();
  if (bullet != nullptr) return &bullet->environment();
  if (numbered != nullptr) return &numbered->environment();
  return nullptr;
}

void CategoryGroupView::BuiltChunk::showWordsOf(const document::ItemNode& node) const {
  if (plainText != nullptr) plainText->showWords(node);
  if (bullet != nullptr) bullet->showWords(node);
  if (numbered != nullptr) numbered->showWords(node);
}

void CategoryGroupView::forgetMadeViews() {
  madeTask_ = nullptr;
  madePlainText_ = nullptr;
  madeBullet_ = nullptr;
  madeNumbered_ = nullptr;
  madeRowCopy_ = nullptr;
  madeCalloutCard_ = nullptr;
  madeCalloutCopy_ = nullptr;
}

std::shared_ptr<const ItemViewEnvironment> CategoryGroupView::passItemEnvironment() {
  if (!inPass_) return itemViewEnvironment(*environment_);
  if (!passItemEnvironment_) passItemEnvironment_ = itemViewEnvironment(*environment_);
  return passItemEnvironment_;
}

Gtk::Widget* CategoryGroupView::copyable(std::function<kf::Text()> copyText,
                                         std::optional<CopyFormat> format, Gtk::Widget& content) {
  return Gtk::make_managed<CopyableItem>(environment_, copyOptions(std::move(copyText), format),
                                         content);
}

Gtk::Widget* CategoryGroupView::itemRow(const ItemNodePtr& node, int64_t displayNumber,
                                        RowPlace place) {
  const SectionEnvironment& env = *environment_;
  const auto choice =
      dispatchItemView(*node, displayNumber, env.context.isCompactMediaPreview, calloutStore_);
  Gtk::Widget* view = makeItemView(choice, node, env, passItemEnvironment());
  madeTask_ = dynamic_cast<TaskItemView*>(view);
  madePlainText_ = dynamic_cast<PlainTextItemView*>(view);
  madeBullet_ = dynamic_cast<BulletItemView*>(view);
  madeNumbered_ = dynamic_cast<NumberedItemView*>(view);
  madeRowCopy_ = nullptr;
  if (auto* code = dynamic_cast<CodeBlockHost*>(view)) {
    // A code line of a named block is a code block of its own, copied as one.
    auto* copy = Gtk::make_managed<CopyableItem>(
        environment_,
        CopyableItem::Options{.copyContentProvider = code->view().copyTextProvider(),
                              .copyFormatOverride = code->view().copyFormatOverride()},
        *code);
    copy->setAccessibleElement(hostedCard(*code));
    return copy;
  }
  if (view == nullptr || !wrapsInCopyable(node->type())) return view;
  madeRowCopy_ = Gtk::make_managed<CopyableItem>(
      environment_, rowCopyOptions(node, displayNumber, place, environment_, copyFormat_), *view);
  if (madePlainText_ != nullptr) {
    // The row shows new words in a widget of the other kind when they gain or lose formatting.
    if (Gtk::Widget* text = namedRowText(*view)) {
      madeRowCopy_->setAccessibleElement(*text, [view] { return namedRowText(*view); });
    }
  }
  if (auto* text = dynamic_cast<RichOrSimpleText*>(rowText(*view))) {
    // Read when the key or the action comes: the row may show other words by then.
    madeRowCopy_->setReturnAction([text] {
      RichTextRowWidget* rich = text->richRow();
      return rich != nullptr && followRowLink(*rich, 0);
    });
    madeRowCopy_->setLinkActions(makeRowLinkActions([text] { return text->richRow(); }));
  }
  const ContentSpan span = contentSpan(choice.kind, env.context.isCompactMediaPreview);
  if (span == ContentSpan::text) {
    // The row spans the pane, the item only its marker and text. The view is the wrapper's
    // child for the wrapper's life, and a row shown anew in place keeps its kind.
    CopyableItem* copy = madeRowCopy_;
    copy->setClickArea([copy, view, span](double x, double y) {
      double viewX = x;
      double viewY = y;
      gtk_widget_translate_coordinates(GTK_WIDGET(copy->gobj()), view->gobj(), x, y, &viewX,
                                       &viewY);
      return itemRowTakesClick(itemRowGeometry(*view, span), viewX);
    });
  }
  return madeRowCopy_;
}

CategoryGroupView::ShownInPlace CategoryGroupView::showRowInPlace(BuiltChunk& built,
                                                                  const IndexedChunk& indexed,
                                                                  ChunkViewKind kind) {
  if (kind != ChunkViewKind::itemRow || built.presentation.kind != kind || built.isDirty ||
      built.rowCopy == nullptr || built.rowEnvironment() == nullptr) {
    return ShownInPlace::no;
  }
  const ChunkValue& was = built.indexed.chunk;
  const ChunkValue& now = indexed.chunk;
  if (was.kind != ChunkValue::Kind::loose || now.kind != ChunkValue::Kind::loose ||
      was.items.size() != 1 || now.items.size() != 1) {
    return ShownInPlace::no;
  }
  const ItemNodePtr& before = was.items.front();
  const ItemNodePtr& after = now.items.front();
  // A task row follows a change of completion itself, so that the change fades.
  const bool completionChanged = before->isCompleted() != after->isCompleted();
  if (before == after || before->id() != after->id() ||
      (completionChanged && built.task == nullptr) ||
      before->indentLevel() != after->indentLevel()) {
    return ShownInPlace::no;
  }
  // The chunk apart from its node, and the view chosen for the node (which holds its type).
  const IndexedChunk rebound{.chunk = was.replacingItems({{before.get(), after}}),
                             .looseIndex = built.indexed.looseIndex};
  const bool compact = environment_->context.isCompactMediaPreview;
  if (!drawsTheSame(rebound, indexed) ||
      dispatchItemView(*before, built.indexed.looseIndex, compact, calloutStore_) !=
          dispatchItemView(*after, indexed.looseIndex, compact, calloutStore_)) {
    return ShownInPlace::no;
  }
  // The row draws in the environment it was built with: a setting it reads that changed since
  // (inline formatting, typography, fonts, colours) has the row built again in the new one.
  const ItemViewEnvironment& shownIn = *built.rowEnvironment();
  if (!drawsAlike(shownIn, *passItemEnvironment())) return ShownInPlace::no;
  // A Return at the end of the line keeps its words: the row draws what it drew.
  const bool sameWords = !built.wordsChanged && showsTheSameText(*before, *after, shownIn.text);
  if (built.task != nullptr) {
    built.task->rebind(after);
    if (!sameWords) built.task->showWords();
  } else if (!sameWords) {
    built.showWordsOf(*after);
  }
  built.rowCopy->setOptions(
      rowCopyOptions(after, indexed.looseIndex, RowPlace::loose, environment_, copyFormat_));
  return sameWords && !completionChanged ? ShownInPlace::asDrawn : ShownInPlace::redrawn;
}

Gtk::Widget* CategoryGroupView::namedBlock(const ChunkValue& chunk) {
  const SectionEnvironment& env = *environment_;
  const kf::Text name = chunk.name().value_or(kf::Text{});
  const auto ordinals = computeNumberedListOrdinals(chunk.items);
  return makeNamedBlockView(
      name, chunk.items, env,
      [this, ordinals, items = chunk.items](const ItemNodePtr& item) {
        const int64_t number = namedBlockDisplayNumber(ordinals, items, item->id());
        return itemRow(item, number, RowPlace::namedBlock);
      },
      [this, name, items = chunk.items, deep = usesDeepHeading(group_->sortTier()),
       environment = environment_, format = copyFormat_](Gtk::Widget& header) {
        return copyable(
            [name, items, deep, environment, format] {
              return clipboard::namedBlockCopyText(name, items, deep,
                                                   environment->context.findDirectives,
                                                   environment->context.vaultURL, format);
            },
            std::nullopt, header);
      });
}

Gtk::Widget* CategoryGroupView::calloutBlock(const ChunkValue& chunk) {
  const SectionEnvironment& env = *environment_;
  auto model = calloutCard(chunk.items, chunk.name(), calloutStore_, env.theme(), env.fontSize(),
                           env.context.isCompactMediaPreview);
  CalloutCardView* card =
      model ? Gtk::make_managed<CalloutCardView>(*model, env, chunk.items) : nullptr;
  Gtk::Widget* content = card ? static_cast<Gtk::Widget*>(card) : Gtk::make_managed<Gtk::Box>();
  auto* copy = Gtk::make_managed<CopyableItem>(environment_, CopyableItem::Options{}, *content);
  copyCallout(*copy, chunk);
  madeCalloutCard_ = card;
  madeCalloutCopy_ = copy;
  return copy;
}

void CategoryGroupView::copyCallout(CopyableItem& copy, const ChunkValue& chunk) {
  // Held by the copies rather than the directives it holds (see itemRow).
  copy.setOptions(copyOptions(
      [chunk, deep = usesDeepHeading(group_->sortTier()), held = environment_,
       format = copyFormat_] {
        return clipboard::calloutBlockCopyText(chunk.items, chunk.name(), deep,
                                               held->context.findDirectives, format);
      },
      std::nullopt));
}

bool CategoryGroupView::showCalloutInPlace(BuiltChunk& built, const IndexedChunk& indexed,
                                           ChunkViewKind kind) {
  if (kind != ChunkViewKind::calloutBlock || built.presentation.kind != kind ||
      built.calloutCard == nullptr || built.calloutCopy == nullptr) {
    return false;
  }
  const SectionEnvironment& env = *environment_;
  const ChunkValue& chunk = indexed.chunk;
  auto model = calloutCard(chunk.items, chunk.name(), calloutStore_, env.theme(), env.fontSize(),
                           env.context.isCompactMediaPreview);
  if (!model || !built.calloutCard->showRows(std::move(*model), env)) return false;
  copyCallout(*built.calloutCopy, chunk);
  return true;
}

Gtk::Widget* CategoryGroupView::chunkView(const IndexedChunk& indexed, ChunkViewKind kind) {
  const SectionEnvironment& env = *environment_;
  const ChunkValue& chunk = indexed.chunk;
  const bool deep = usesDeepHeading(group_->sortTier());
  // Held by the copies rather than the directives it holds (see itemRow).
  const std::shared_ptr<const SectionEnvironment>& held = environment_;
  switch (kind) {
    case ChunkViewKind::itemRow:
      return itemRow(chunk.items.front(), indexed.looseIndex, RowPlace::loose);
    case ChunkViewKind::namedBlock:
      return namedBlock(chunk);
    case ChunkViewKind::codeBlock: {
      if (CodeBlockHost* code = makeCodeBlockView(
              {.nodes = chunk.items, .language = chunk.language(), .name = chunk.name()}, env)) {
        auto* copy = Gtk::make_managed<CopyableItem>(
            environment_,
            copyOptions(code->view().copyTextProvider(), code->view().copyFormatOverride()), *code);
        copy->setAccessibleElement(hostedCard(*code));
        return copy;
      }
      const CodeCopyFormat codeFormat =
          codeCopyFormatFromRaw(env.context.settings ? env.context.settings->codeCopyFormatRaw.get()
                                                     : std::string())
              .value_or(CodeCopyFormat::matchDocument);
      return copyable(
          [chunk, held, codeFormat, format = copyFormat_] {
            // A code block's own copy names it under "##", whatever its group.
            return clipboard::codeBlockCopyText(chunk.items, chunk.language(), chunk.name(),
                                                /*deeper=*/false, held->context.findDirectives,
                                                codeFormat, format);
          },
          std::nullopt, *linesView(chunk.items, env, "codeBlock", true));
    }
    case ChunkViewKind::tableBlock: {
      const RenderSettings* settings = env.context.settings;
      const auto inputs = tableBlockInputs(
          chunk, settings ? settings->tableCopyFormatRaw.get() : std::string("matchDocument"),
          copyFormat_);
      auto copyText = [chunk, inputs, deep, held, vault = env.context.vaultURL,
                       format = copyFormat_] {
        return clipboard::tableBlockCopyText(chunk.items, chunk.columns(), chunk.name(),
                                             chunk.format, inputs.tableCopyFormat, deep,
                                             held->context.findDirectives, vault, format);
      };
      Gtk::Widget* content = makeTableBlockView({.nodes = chunk.items,
                                                 .columns = inputs.shownColumns,
                                                 .name = chunk.name(),
                                                 .format = chunk.format,
                                                 .tableCopyContent = copyText,
                                                 .tableCopyFormat = inputs.clipboardFormat},
                                                environment_);
      if (content == nullptr) {
        return copyable(copyText, inputs.clipboardFormat,
                        *linesView(chunk.items, env, "tableBlock", false));
      }
      auto* copy = Gtk::make_managed<CopyableItem>(
          environment_, copyOptions(copyText, inputs.clipboardFormat), *content);
      copy->setAccessibleElement(hostedCard(*content));
      return copy;
    }
    case ChunkViewKind::mathBlock:
      return copyable(
          [chunk, format = copyFormat_] {
            return clipboard::mathBlockCopyText(chunk.items, chunk.name(), chunk.function(),
                                                format);
          },
          std::nullopt,
          *makeMathBlockView(chunk.items, chunk.name(), chunk.function(), passItemEnvironment(),
                             renderSettingsOf(env)));
    case ChunkViewKind::calloutBlock:
      return calloutBlock(chunk);
    case ChunkViewKind::footnoteBlock: {
      const auto model = footnoteCard(chunk.name(), chunk.items, env.theme(), env.fontSize(),
                                      env.context.isCompactMediaPreview);
      return copyable(
          [chunk, deep, held, format = copyFormat_] {
            return clipboard::footnoteBlockCopyText(chunk.items, chunk.name(), deep,
                                                    held->context.findDirectives, format);
          },
          std::nullopt,
          *Gtk::make_managed<FootnoteCardView>(model, env, chunk.items, passItemEnvironment()));
    }
    case ChunkViewKind::mediaGallery:
      return Gtk::make_managed<media::gallery::ui::MediaGalleryView>(
          std::vector<document::ConstItemPtr>(chunk.items.begin(), chunk.items.end()),
          chunk.name() ? std::optional(kf::toUtf8(*chunk.name())) : std::nullopt,
          passItemEnvironment(), renderSettingsOf(env));
    case ChunkViewKind::linkPreview:
      return makeLinkPreviewCard(chunk.url(), env, passItemEnvironment());
    case ChunkViewKind::notePreview:
      if (!chunk.noteLink()) return nullptr;
      return makeNotePreviewCard(chunk.noteLink()->path, chunk.noteLink()->fragment, env,
                                 passItemEnvironment());
    case ChunkViewKind::empty:
      return nullptr;
  }
  return nullptr;
}

std::map<int64_t, double> CategoryGroupView::anchorFrames(Gtk::Widget& root) const {
  std::map<int64_t, double> frames;
  for (const auto& entry : entries_) {
    double x = 0;
    double y = 0;
    if (!entry.widget->translate_coordinates(root, 0, 0, x, y)) continue;
    auto [it, inserted] = frames.try_emplace(entry.line(), y);
    if (!inserted) it->second = std::min(it->second, y);
  }
  return frames;
}

}  // namespace kestrow::rendered::ui
