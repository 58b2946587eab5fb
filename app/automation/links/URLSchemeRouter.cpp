/*
 * Turns a "kestrow:" URL into a typed action plus the addresses to answer on. The parse method
 * splits the URL, takes the action name from its host or path, flattens the query into a map,
 * filters the two reply addresses and hands name and map to actionForPath. Missing or odd
 * parameters don't fail a request: they stay absent or fall back to a default, and a dropped reply
 * address leaves the action standing. Only a foreign scheme or an unknown action name gives
 * nothing. No state is kept between calls apart from the shared logger.
 */
#include "app/automation/links/URLSchemeRouter.h"

#include <array>
#include <charconv>
#include <type_traits>

#include "platform/base/Log.h"

namespace kestrow::automation {

namespace {

const kf::Logger& routerLog() {
  static const kf::Logger log("URLScheme");
  return log;
}

// Schemes a reply may never open: those that run code or read local data, and those that
// reach a file manager, a network share or a shell account.
constexpr std::array<std::string_view, 22> blockedCallbackSchemes{
    "file",    "javascript", "data", "vbscript", "about", "blob",        "smb",   "sftp",
    "ftp",     "dav",        "davs", "afp",      "nfs",   "ssh",         "trash", "recent",
    "network", "computer",   "burn", "mtp",      "admin", "google-drive"};

// Changes ASCII letters only and leaves other bytes alone, so the result doesn't depend on the
// locale. The blocked scheme table is in lower case, so "FILE" has to become "file" before it can
// match.
std::string lowercased(std::string_view text) {
  std::string result(text);
  for (char& c : result) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return result;
}

// Strips slashes at the ends but keeps inner ones: "/open/" gives "open", "/a/b/" gives "a/b", and
// a name of slashes alone gives an empty text.
std::string trimmedSlashes(std::string_view name) {
  while (!name.empty() && name.front() == '/') name.remove_prefix(1);
  while (!name.empty() && name.back() == '/') name.remove_suffix(1);
  return std::string(name);
}

// Keeps an absent key (nothing) apart from a key with an empty value (an empty text). The actions
// pass that difference on to whoever runs them.
std::optional<std::string> value(const URLSchemeRouter::Query& query, std::string_view key) {
  const auto found = query.find(std::string(key));
  if (found == query.end()) return std::nullopt;
  return found->second;
}

// The first key when present (even empty), else the second.
std::optional<std::string> value(const URLSchemeRouter::Query& query, std::string_view first,
                                 std::string_view second) {
  // With "run-id=&runId=7" the result is the empty text, not "7", because presence decides and not
  // content.
  if (auto found = value(query, first)) return found;
  return value(query, second);
}

// Case matters and an absent key never matches, so "clipboard=Yes" doesn't count as "yes".
bool isExactly(const URLSchemeRouter::Query& query, std::string_view key, std::string_view text) {
  const auto found = value(query, key);
  return found && *found == text;
}

// A missing key and a malformed number look the same to the caller: "limit=ten" acts as if no
// limit had been given.
std::optional<int64_t> integer(const URLSchemeRouter::Query& query, std::string_view key) {
  const auto found = value(query, key);
  if (!found) return std::nullopt;
  return URLSchemeRouter::integerValue(*found);
}

// The one source of the control words: pathName builds names from them and timerControlNamed
// searches them, so reading and writing stay in step.
std::string_view controlName(TimerControl control) {
  switch (control) {
    case TimerControl::pause:
      return "pause";
    case TimerControl::restart:
      return "restart";
    case TimerControl::start:
      break;
  }
  return "start";
}

// Inverts controlName by trying each control in turn. A new TimerControl value has to be added to
// this list as well, or its name is not recognised.
std::optional<TimerControl> timerControlNamed(std::string_view name) {
  for (const TimerControl control :
       {TimerControl::start, TimerControl::pause, TimerControl::restart}) {
    if (controlName(control) == name) return control;
  }
  return std::nullopt;
}

}  // namespace

std::optional<URLAction::ExportFormat> exportFormatNamed(std::string_view name) {
  if (name == "raw") return URLAction::ExportFormat::raw;
  if (name == "markdown") return URLAction::ExportFormat::markdown;
  if (name == "html") return URLAction::ExportFormat::html;
  return std::nullopt;
}

std::optional<URLAction::AddTextMode> addTextModeNamed(std::string_view name) {
  if (name == "append") return URLAction::AddTextMode::append;
  if (name == "prepend") return URLAction::AddTextMode::prepend;
  return std::nullopt;
}

// Picks the name at compile time from the alternative held. A new alternative needs its own
// branch, since without one the lambda would reach its end with no text to return. An action made
// from an older path reports the current one: "bear-export-step" reads back as "export-step".
std::string URLAction::pathName() const {
  return std::visit(
      [](const auto& action) -> std::string {
        using A = std::decay_t<decltype(action)>;
        if constexpr (std::is_same_v<A, Create>) return "create";
        if constexpr (std::is_same_v<A, Open>) return "open";
        if constexpr (std::is_same_v<A, AddText>) return "add-text";
        if constexpr (std::is_same_v<A, Get>) return "get";
        if constexpr (std::is_same_v<A, List>) return "list";
        if constexpr (std::is_same_v<A, Search>) return "search";
        if constexpr (std::is_same_v<A, Export>) return "export";
        if constexpr (std::is_same_v<A, ExportStep>) return "export-step";
        if constexpr (std::is_same_v<A, Delete>) return "delete";
        if constexpr (std::is_same_v<A, Update>) return "update";
        if constexpr (std::is_same_v<A, Move>) return "move";
        if constexpr (std::is_same_v<A, UlyssesAuthorize>) return "ulysses-authorize";
        if constexpr (std::is_same_v<A, ShortcutDone>) return "shortcut-done";
        if constexpr (std::is_same_v<A, CopyForAppleNotes>) return "copy-for-apple-notes";
        if constexpr (std::is_same_v<A, Timers>) {
          return std::string(controlName(action.control)) + "-timers";
        }
        if constexpr (std::is_same_v<A, OpenDailyNote>) return "open-daily-note";
      },
      value);
}

std::optional<int64_t> URLSchemeRouter::integerValue(std::string_view text) {
  std::string_view digits = text;
  bool negative = false;
  // The sign is taken off here because std::from_chars accepts a leading minus but not a plus;
  // "+42" goes on as "42".
  if (!digits.empty() && (digits.front() == '+' || digits.front() == '-')) {
    negative = digits.front() == '-';
    digits.remove_prefix(1);
  }
  // Catches the empty text as well as a lone "+" or "-".
  if (digits.empty()) return std::nullopt;
  // Also turns away spaces and a second sign, as in "--5".
  for (const char c : digits) {
    if (c < '0' || c > '9') return std::nullopt;
  }
  // Parsed with its sign so that the most negative value fits.
  const std::string signedDigits = (negative ? "-" : "") + std::string(digits);
  int64_t result = 0;
  const auto [end, error] =
      std::from_chars(signedDigits.data(), signedDigits.data() + signedDigits.size(), result);
  // Digits alone can still overflow: 9223372036854775808 is one past the maximum and gives
  // nothing, while -9223372036854775808 fits.
  if (error != std::errc() || end != signedDigits.data() + signedDigits.size()) {
    return std::nullopt;
  }
  return result;
}

URLSchemeRouter::Query URLSchemeRouter::queryDictionary(
    const std::optional<kf::UrlComponents>& components) {
  Query query;
  if (!components || !components->queryItems) return query;
  for (const kf::UrlQueryItem& item : *components->queryItems) {
    // Assignment overwrites, so "name=a&name=b" leaves "b". An item without a value neither adds a
    // key nor erases an earlier one.
    if (item.value) query[item.name] = *item.value;
  }
  return query;
}

// Works by exclusion: any scheme not in the table passes. A refusal is logged and costs only this
// address, not the request it came with.
std::optional<std::string> URLSchemeRouter::allowedCallbackURL(std::string_view url) {
  const auto components = kf::UrlComponents::parse(url);
  if (!components || !components->scheme || components->scheme->empty()) {
    routerLog().error("Dropping callback URL with no scheme: {}", kf::priv(std::string(url)));
    return std::nullopt;
  }
  const std::string scheme = lowercased(*components->scheme);
  for (const std::string_view blocked : blockedCallbackSchemes) {
    if (scheme == blocked) {
      routerLog().error("Dropping callback URL with blocked scheme {}", kf::pub(scheme));
      return std::nullopt;
    }
  }
  // Gives back the caller's own text rather than one rebuilt from the components, so its escapes
  // and order are unchanged.
  return std::string(url);
}

// Maps an exact, case-sensitive action name to its alternative. Required parameters are not
// enforced here: "delete" without a name still gives a Delete whose name is absent, and whoever
// runs the action must deal with that.
std::optional<URLAction> URLSchemeRouter::actionForPath(std::string_view name, const Query& query) {
  using A = URLAction;
  if (name == "create") {
    A::Create create{
        .title = value(query, "title"), .text = value(query, "text"), .type = value(query, "type")};
    // Opening is on unless the value is exactly "no"; the clipboard flag below works the other way
    // and is off unless exactly "yes".
    create.open = !isExactly(query, "open", "no");
    const auto activeNote = value(query, "active-note");
    // Without "active-note" the selection follows open, so "open=no" alone gives false. With
    // "open=no&active-note=yes" the note is selected though not opened.
    create.select = activeNote ? *activeNote != "no" : create.open;
    create.clipboard = isExactly(query, "clipboard", "yes");
    return A{create};
  }
  if (name == "open") return A{A::Open{.name = value(query, "name")}};
  if (name == "add-text") {
    // Two fallbacks lead to append: value_or here covers a missing mode, and the one below covers
    // an unknown word such as "mode=top". The "get" format falls back to raw in the same way.
    const auto mode = addTextModeNamed(value(query, "mode").value_or("append"));
    return A{A::AddText{.name = value(query, "name"),
                        .text = value(query, "text"),
                        .clipboard = isExactly(query, "clipboard", "yes"),
                        .mode = mode.value_or(A::AddTextMode::append),
                        .type = value(query, "type")}};
  }
  if (name == "get") {
    const auto format = exportFormatNamed(value(query, "format").value_or("raw"));
    return A{A::Get{.name = value(query, "name"), .format = format.value_or(A::ExportFormat::raw)}};
  }
  if (name == "list") {
    return A{A::List{.query = value(query, "query"),
                     .limit = integer(query, "limit"),
                     .offset = integer(query, "offset")}};
  }
  if (name == "search") return A{A::Search{.query = value(query, "query")}};
  if (name == "export") {
    return A{A::Export{.name = value(query, "name"), .destination = value(query, "destination")}};
  }
  if (name == "export-step") {
    return A{A::ExportStep{.app = value(query, "app").value_or(""),
                           .identifier = value(query, "identifier", "targetId")}};
  }
  if (name == "bear-export-step") {
    // The older paths still work: the log line is a notice, and the request goes on as an ordinary
    // ExportStep with the app filled in.
    routerLog().error("Deprecated path /bear-export-step — use /export-step?app=bear");
    return A{A::ExportStep{.app = "bear", .identifier = value(query, "identifier")}};
  }
  if (name == "ulysses-export-step") {
    routerLog().error("Deprecated path /ulysses-export-step — use /export-step?app=ulysses");
    return A{A::ExportStep{.app = "ulysses", .identifier = value(query, "targetId")}};
  }
  if (name == "ulysses-authorize") {
    return A{A::UlyssesAuthorize{.destId = value(query, "dest-id", "destId"),
                                 .token = value(query, "access-token", "accessToken")}};
  }
  if (name == "shortcut-done") {
    return A{A::ShortcutDone{.runId = value(query, "run-id", "runId"),
                             .errorMessage = value(query, "errorMessage"),
                             .cancelled = isExactly(query, "cancelled", "1")}};
  }
  if (name == "copy-for-apple-notes") {
    return A{A::CopyForAppleNotes{.name = value(query, "name")}};
  }
  if (name == "start-timers" || name == "pause-timers" || name == "restart-timers") {
    // Cuts the seven characters of "-timers", so "restart-timers" (14) leaves "restart".
    const auto control = timerControlNamed(name.substr(0, name.size() - 7));
    if (!control) return std::nullopt;
    std::optional<int64_t> line = integer(query, "line");
    // Keeps the rule that a line is 1-based: "line=0" and "line=-4" become no line at all instead
    // of failing the request.
    if (line && *line < 1) line.reset();
    return A{A::Timers{.name = value(query, "name"), .line = line, .control = *control}};
  }
  if (name == "delete") return A{A::Delete{.name = value(query, "name")}};
  if (name == "update") {
    return A{A::Update{.name = value(query, "name"),
                       .newTitle = value(query, "new-title", "newTitle"),
                       .newText = value(query, "text")}};
  }
  if (name == "move") {
    return A{A::Move{.name = value(query, "name"), .folder = value(query, "folder")}};
  }
  if (name == "open-daily-note") return A{A::OpenDailyNote{}};
  return std::nullopt;
}

std::optional<ParsedURL> URLSchemeRouter::parse(std::string_view url) {
  const auto components = kf::UrlComponents::parse(url);
  if (!components || components->scheme != "kestrow") {
    routerLog().error("Ignoring non-kestrow URL scheme");
    return std::nullopt;
  }
  const std::string rawName =
      components->host == "x-callback-url" ? components->path : components->host.value_or("");
  const std::string name = trimmedSlashes(rawName);
  const Query query = queryDictionary(components);

  // An absent, empty or unparsable address is skipped without a log line; only one that parses
  // goes on to the scheme filter.
  const auto replyAddress = [&](std::string_view key) -> std::optional<std::string> {
    const auto address = value(query, key);
    if (!address || address->empty() || !kf::UrlComponents::parse(*address)) return std::nullopt;
    return allowedCallbackURL(*address);
  };
  std::optional<std::string> successURL = replyAddress("x-success");
  std::optional<std::string> errorURL = replyAddress("x-error");

  auto action = actionForPath(name, query);
  if (!action) {
    routerLog().error("Unknown action: {}", kf::pub(name));
    return std::nullopt;
  }
  return ParsedURL{.action = std::move(*action),
                   .successURL = std::move(successURL),
                   .errorURL = std::move(errorURL)};
}

}  // namespace kestrow::automation
