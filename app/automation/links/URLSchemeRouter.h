#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "app/automation/AutomationTypes.h"
#include "platform/base/UrlComponents.h"

namespace kestrow::automation {

// One request another program (or one of the program's own flows) makes through a "kestrow:"
// URL, with the parameters it carries. Texts are UTF-8; an absent text means the query had no
// such key, an empty one that the key had an empty value.
struct URLAction {
  enum class ExportFormat { raw, markdown, html };
  enum class AddTextMode { append, prepend };
  using OptionalText = std::optional<std::string>;

  struct Create {
    OptionalText title, text, type;
    bool open = true;
    bool select = true;
    bool clipboard = false;
    bool operator==(const Create&) const = default;
  };
  struct Open {
    OptionalText name;
    bool operator==(const Open&) const = default;
  };
  struct AddText {
    OptionalText name, text;
    bool clipboard = false;
    AddTextMode mode = AddTextMode::append;
    OptionalText type;
    bool operator==(const AddText&) const = default;
  };
  struct Get {
    OptionalText name;
    ExportFormat format = ExportFormat::raw;
    bool operator==(const Get&) const = default;
  };
  struct List {
    OptionalText query;
    std::optional<int64_t> limit, offset;
    bool operator==(const List&) const = default;
  };
  struct Search {
    OptionalText query;
    bool operator==(const Search&) const = default;
  };
  struct Export {
    OptionalText name, destination;
    bool operator==(const Export&) const = default;
  };
  struct ExportStep {
    std::string app;
    OptionalText identifier;
    bool operator==(const ExportStep&) const = default;
  };
  struct Delete {
    OptionalText name;
    bool operator==(const Delete&) const = default;
  };
  struct Update {
    OptionalText name, newTitle, newText;
    bool operator==(const Update&) const = default;
  };
  struct Move {
    OptionalText name, folder;
    bool operator==(const Move&) const = default;
  };
  struct UlyssesAuthorize {
    OptionalText destId, token;
    bool operator==(const UlyssesAuthorize&) const = default;
  };
  struct ShortcutDone {
    OptionalText runId, errorMessage;
    bool cancelled = false;
    bool operator==(const ShortcutDone&) const = default;
  };
  struct CopyForAppleNotes {
    OptionalText name;
    bool operator==(const CopyForAppleNotes&) const = default;
  };
  struct Timers {
    OptionalText name;
    // 1-based; never 0 or negative.
    std::optional<int64_t> line;
    TimerControl control = TimerControl::start;
    bool operator==(const Timers&) const = default;
  };
  struct OpenDailyNote {
    bool operator==(const OpenDailyNote&) const = default;
  };

  using Value =
      std::variant<Create, Open, AddText, Get, List, Search, Export, ExportStep, Delete, Update,
                   Move, UlyssesAuthorize, ShortcutDone, CopyForAppleNotes, Timers, OpenDailyNote>;
  Value value;

  bool operator==(const URLAction&) const = default;

  // The action's path name as log lines give it ("add-text", "pause-timers", ...).
  [[nodiscard]] std::string pathName() const;
};

// "raw", "markdown", "html" and "append", "prepend", matched exactly.
[[nodiscard]] std::optional<URLAction::ExportFormat> exportFormatNamed(std::string_view name);
[[nodiscard]] std::optional<URLAction::AddTextMode> addTextModeNamed(std::string_view name);

// An inbound URL taken apart: the action and the reply addresses that passed the filter.
struct ParsedURL {
  URLAction action;
  std::optional<std::string> successURL;
  std::optional<std::string> errorURL;
  bool operator==(const ParsedURL&) const = default;
};

// Reads "kestrow://x-callback-url/<action>?…" and "kestrow://<action>?…". Parses only: it
// touches no note, setting or window. Logs under "URLScheme"; never the query.
class URLSchemeRouter {
 public:
  using Query = std::map<std::string, std::string>;

  // Nothing when the URL is not this program's (the scheme is compared exactly) or names no
  // known action.
  [[nodiscard]] static std::optional<ParsedURL> parse(std::string_view url);
  [[nodiscard]] static std::optional<URLAction> actionForPath(std::string_view name,
                                                              const Query& query);
  // The reply address unchanged when it may be opened; nothing when it has no scheme or one
  // that could run code, read local files or reach a file manager or network share.
  [[nodiscard]] static std::optional<std::string> allowedCallbackURL(std::string_view url);
  // The query items that have a value, the last one of a name winning.
  [[nodiscard]] static Query queryDictionary(const std::optional<kf::UrlComponents>& components);
  // A decimal integer with an optional sign within the 64-bit range; nothing otherwise.
  [[nodiscard]] static std::optional<int64_t> integerValue(std::string_view text);
};

}  // namespace kestrow::automation
