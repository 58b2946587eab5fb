#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "app/editor/assist/Clipboard.h"
#include "app/editor/bridge/EditorBridgeCommands.h"
#include "app/editor/services/MediaStorageGateway.h"
#include "core/markup/PrefixMapping.h"
#include "core/markup/TableFormat.h"
#include "platform/base/Clock.h"
#include "platform/base/Text.h"

namespace kestrow::editor::assist {

// A transformer accepted the data but could not read it.
struct RichPasteDecodeError {
  std::string pasteboardType;
  // Why a transformer that could read the data still failed (a decoder's own message, a
  // storage failure); none when the data could not be read at all.
  std::optional<std::string> reason;
  [[nodiscard]] std::string description() const {
    if (reason) return *reason;
    return "rich-paste transformer could not decode source data for UTI " + pasteboardType;
  }
};

// What a transform gives: the markup (possibly empty) or why it failed.
using RichPasteResult = std::variant<kf::Text, RichPasteDecodeError>;

// Turns one clipboard format into note markup.
class RichPasteTransformer {
 public:
  virtual ~RichPasteTransformer() = default;
  // The clipboard format (MIME type) this transformer reads.
  [[nodiscard]] virtual std::string pasteboardType() const = 0;
  // A quick test whether the data is something this transformer should handle.
  [[nodiscard]] virtual bool canTransform(const kf::Data& data) const = 0;
  // The markup for the data; `reply` is called once, on the main thread, possibly later.
  virtual void transform(const kf::Data& data, MediaStorageGateway& gateway,
                         std::function<void(RichPasteResult)> reply) = 0;
};

// The lines a table becomes: native rows ("& " and the pipe row) in the native format, else a
// block opened by "&&" and the format's name and closed by "&&".
[[nodiscard]] std::vector<kf::Text> tableBlockLines(const markup::TableRows& rows,
                                                    markup::TableFormat format);

// Two or more lines (line feeds; empty lines dropped) with the same number of tabs, at least one.
[[nodiscard]] bool isTabSeparatedTable(kf::TextView text);

// An HTML table, pasted in the user's default table format.
class HTMLTablePasteTransformer : public RichPasteTransformer {
 public:
  using TableFormatProvider = std::function<markup::TableFormat()>;
  explicit HTMLTablePasteTransformer(TableFormatProvider defaultTableFormat);

  [[nodiscard]] std::string pasteboardType() const override { return ClipboardType::html; }
  [[nodiscard]] bool canTransform(const kf::Data& data) const override;
  void transform(const kf::Data& data, MediaStorageGateway& gateway,
                 std::function<void(RichPasteResult)> reply) override;

 private:
  TableFormatProvider defaultTableFormat_;
};

// Tab-separated text, always pasted as a tab-separated table block.
class PlainTextTablePasteTransformer : public RichPasteTransformer {
 public:
  [[nodiscard]] std::string pasteboardType() const override { return ClipboardType::plainText; }
  [[nodiscard]] bool canTransform(const kf::Data& data) const override;
  void transform(const kf::Data& data, MediaStorageGateway& gateway,
                 std::function<void(RichPasteResult)> reply) override;
};

// Sits in front of the editor page's own paste: rich clipboard content becomes markup sent to
// the page with "pasteText"; when it declines, the caller runs the page's own paste. Main thread
// only. A paste lands only in the note it was made in: the open note is recorded when the paste
// starts, and a result that is ready after the editor switched notes is dropped.
class RichPasteDispatcher : public std::enable_shared_from_this<RichPasteDispatcher> {
 public:
  struct Dependencies {
    std::shared_ptr<EditorBridgeCommands> bridge;
    std::shared_ptr<MediaStorageGateway> mediaGateway;
    std::function<bool()> isEditable;
    // The vault path of the note the editor shows; none while it shows none.
    std::function<std::optional<kf::Text>()> openNotePath;
    // The user's prefix mapping, for media lines of pasted files.
    std::function<markup::PrefixMapping()> prefixMapping;
    const kf::Clock* clock = nullptr;  // the system clock when none
    // Tells the user why a paste was refused (an image too large to take in); none: only
    // logged.
    std::function<void(const kf::Text& message)> reportRefusal;
  };

  // `handled` tells whether the dispatcher took the paste over (the caller must then not paste).
  // A paste keeps its completion until what it pastes has been handed to the bridge, or it was
  // given up, also when it answered `true` long before: a caller can hold what must last as
  // long as the paste (a quit's wait for pastes in flight) in it.
  using Completion = std::function<void(bool handled)>;

  static std::shared_ptr<RichPasteDispatcher> create(Dependencies dependencies);

  void registerTransformer(std::shared_ptr<RichPasteTransformer> transformer);
  [[nodiscard]] const std::vector<std::shared_ptr<RichPasteTransformer>>& transformers() const {
    return transformers_;
  }

  // Tries every transformer in registration order, then pasted files, then a pasted image
  // (stored in the vault as a media file; one too large to read is refused with a message).
  void handlePaste(std::shared_ptr<Clipboard> clipboard, Completion completion);
  // Pastes the clipboard's plain text unchanged.
  void pastePlainText(std::shared_ptr<Clipboard> clipboard, Completion completion);

 private:
  explicit RichPasteDispatcher(Dependencies dependencies);

  void tryTransformer(std::shared_ptr<Clipboard> clipboard, size_t index,
                      std::optional<kf::Text> notePath, Completion completion);
  // `completion` has answered already; the transform's reply keeps it until the markup is sent.
  void runTransform(const std::shared_ptr<RichPasteTransformer>& transformer, kf::Data data,
                    std::optional<kf::Text> notePath, Completion completion);
  void pasteFiles(const std::shared_ptr<Clipboard>& clipboard, std::optional<kf::Text> notePath,
                  Completion completion);
  void pasteImage(const std::shared_ptr<Clipboard>& clipboard, std::optional<kf::Text> notePath,
                  Completion completion);
  [[nodiscard]] kf::Text mediaLines(const std::vector<std::string>& names) const;
  // Sends `text` unless the editor now shows another note than `notePath`.
  bool sendIfStillOpen(const kf::Text& text, const std::optional<kf::Text>& notePath,
                       std::string_view what);

  Dependencies deps_;
  std::vector<std::shared_ptr<RichPasteTransformer>> transformers_;
};

}  // namespace kestrow::editor::assist
