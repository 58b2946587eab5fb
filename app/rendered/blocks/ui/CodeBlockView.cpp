/*
 * Builds the card's widgets once, then fills them from the content and theme of the latest update.
 * An update stores its inputs, derives the highlight key from them, draws, and starts a highlight
 * if that key was not the last one started. The model's change signal leads back to the same
 * drawing step, which therefore works from members alone. The key sits in shared storage so that a
 * running highlight can ask whether it is still wanted.
 */
#include "app/rendered/blocks/ui/CodeBlockView.h"

#include "app/clipboard/copytext/BlockCopyText.h"
#include "app/rendered/blocks/ui/BlockWidgets.h"
#include "app/rendered/rows/linux/PangoTextMeasurer.h"
#include "app/rendered/settings/RenderSettings.h"
#include "app/themes/DrawnColor.h"
#include "app/themes/SystemColors.h"
#include "app/themes/Theme.h"

namespace kestrow::rendered::ui {

CodeBlockView::CodeBlockView(Services services)
    : services_(services), model_(std::make_shared<CodeHighlightModel>(services.highlight)) {
  card_ = gtk_box_new(GTK_ORIENTATION_VERTICAL, 0);
  // Turns the floating reference into the view's own, so the card stays valid when a parent drops
  // it; the destructor gives it back.
  g_object_ref_sink(card_);
  gtk_widget_set_hexpand(card_, TRUE);

  header_ = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 6);
  gtk_widget_set_margin_start(header_, 14);
  gtk_widget_set_margin_end(header_, 14);
  gtk_widget_set_margin_top(header_, 12);
  gtk_widget_set_margin_bottom(header_, 4);
  title_ = GTK_LABEL(gtk_label_new(nullptr));
  language_ = GTK_LABEL(gtk_label_new(nullptr));
  GtkWidget* spacer = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 0);
  // The empty spacer takes all the free width and so pushes the language to the right edge.
  gtk_widget_set_hexpand(spacer, TRUE);
  gtk_widget_set_valign(header_, GTK_ALIGN_CENTER);
  gtk_box_append(GTK_BOX(header_), GTK_WIDGET(title_));
  gtk_box_append(GTK_BOX(header_), spacer);
  gtk_box_append(GTK_BOX(header_), GTK_WIDGET(language_));
  gtk_box_append(GTK_BOX(card_), header_);

  code_ = GTK_LABEL(gtk_label_new(nullptr));
  // Long lines wrap at the card's width: no horizontal scrolling, no line numbers.
  gtk_label_set_wrap(code_, TRUE);
  // Breaks between words where possible and inside a word longer than the line, so one long token
  // cannot widen the card.
  gtk_label_set_wrap_mode(code_, PANGO_WRAP_WORD_CHAR);
  gtk_label_set_xalign(code_, 0);
  gtk_widget_set_halign(GTK_WIDGET(code_), GTK_ALIGN_FILL);
  gtk_widget_set_hexpand(GTK_WIDGET(code_), TRUE);
  gtk_widget_set_margin_start(GTK_WIDGET(code_), 14);
  gtk_widget_set_margin_end(GTK_WIDGET(code_), 14);
  gtk_widget_set_margin_bottom(GTK_WIDGET(code_), 12);
  gtk_box_append(GTK_BOX(card_), GTK_WIDGET(code_));

  modelChanged_ = model_->changed().connect([this] { refresh(); });
}

CodeBlockView::~CodeBlockView() {
  // Disconnected before the cancel, so that no change signal can call into a view being destroyed;
  // the model is shared and may live longer than the view.
  modelChanged_.disconnect();
  model_->cancel();
  if (GtkWidget* parent = gtk_widget_get_parent(card_)) {
    if (GTK_IS_BOX(parent)) gtk_box_remove(GTK_BOX(parent), card_);
  }
  g_object_unref(card_);
}

// The order matters: the text and font go into the key, the key has to be written before refresh
// hands it to the model, and refresh comes before the start so the new content is drawn at once.
void CodeBlockView::update(CodeBlockContent content, std::shared_ptr<const themes::Theme> theme,
                           const RenderSettings& settings, CopySourceContext copyContext) {
  content_ = std::move(content);
  theme_ = std::move(theme);
  font_ = CodeFontSettings::from(settings);
  code_text_ = codeBlockText(content_.nodes);
  labelFont_ = settings.resolveMonospacedContentFont(font_.renderedFontSize * 0.73,
                                                     formatting::fontWeightRegular);
  *currentKey_ = highlightKey(code_text_, content_.language, *theme_, font_);

  if (content_.wrapInCopyable) {
    const std::string codeRaw = settings.codeCopyFormatRaw.get();
    copyInputs_ = CopyInputs{
        .findDirectives = std::move(copyContext.findDirectives),
        .codeFormat = codeCopyFormatFromRaw(codeRaw).value_or(CodeCopyFormat::matchDocument),
        .format = copyFormatOrFirst(settings.copyFormatRaw.get())};
    copyOverride_ = codeCopyFormatOverride(codeRaw);
  } else {
    // Both are cleared so that a view reused for content without a copyable does not offer the
    // copy of its earlier content.
    copyInputs_.reset();
    copyOverride_.reset();
  }
  styleCard(card_, theme_->codeBlockBackground, 1.0);
  gtk_accessible_update_property(GTK_ACCESSIBLE(card_), GTK_ACCESSIBLE_PROPERTY_LABEL,
                                 kf::toUtf8(codeBlockAccessibilityLabel(code_text_)).c_str(), -1);
  refresh();

  // Before the first update startedKey_ is empty, which differs from every key, so the first
  // highlight starts even for key 0. A later update with the same key starts nothing.
  if (startedKey_ != *currentKey_) {
    startedKey_ = *currentKey_;
    (void)model_->start(
        {.code = code_text_, .language = content_.language, .key = *currentKey_, .font = font_},
        theme_, [key = std::weak_ptr<uint64_t>(currentKey_)] {
          // The callback holds neither the view nor the key alive: it reports the latest key while
          // the view exists and 0 afterwards.
          const auto current = key.lock();
          return current ? *current : 0;
        });
  }
}

std::function<kf::Text()> CodeBlockView::copyTextProvider() const {
  if (!copyInputs_) return [] { return kf::Text(); };
  // Captures copies, so a provider taken before an update still writes the content it was taken
  // from.
  return [nodes = content_.nodes, language = content_.language, name = content_.name,
          inputs = *copyInputs_] {
    return clipboard::codeBlockCopyText(nodes, language, name, /*deeper=*/false,
                                        inputs.findDirectives, inputs.codeFormat, inputs.format);
  };
}

void CodeBlockView::refresh() {
  // Without a theme there has been no update yet, and nothing to draw.
  if (!theme_) return;
  const std::optional<kf::Text> label =
      content_.language ? content_.language : model_->detectedLanguage();
  // A language given with the content wins over a detected one. Detection can finish after the
  // first drawing, so a label may appear only when the model's signal runs this again.
  const CodeBlockHeader header = codeBlockHeader(content_.name, label);
  gtk_widget_set_visible(header_, header.isShown());
  gtk_widget_set_visible(GTK_WIDGET(title_), header.title.has_value());
  if (header.title) {
    setTitleLabel(title_, *header.title, font_.renderedFontSize * 0.8, theme_->tertiary);
  }
  gtk_widget_set_visible(GTK_WIDGET(language_), header.label.has_value());
  if (header.label) {
    const formatting::AttributedText text(
        *header.label,
        {.font = labelFont_,
         .foregroundColor = themes::drawnColor(theme_->tertiary, themes::SystemColors::shared())});
    setAttributedLabel(language_, text, *services_.measurer);
  }
  gtk_widget_set_margin_top(GTK_WIDGET(code_), static_cast<int>(header.codeTopPadding()));
  setAttributedLabel(code_, model_->displayed(code_text_, *currentKey_, font_),
                     *services_.measurer);
}

}  // namespace kestrow::rendered::ui
