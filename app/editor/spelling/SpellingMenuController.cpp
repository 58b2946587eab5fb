/*
 * Turns a request about a marked word into a menu and carries out the item picked from it.
 * `receive` stores the request before it shows the menu, and the word actions work on that stored
 * request, so a later request replaces the word and range they act on. Replacing goes through the
 * bridge, learning and unlearning through the engine, ignoring through the sink, and editing
 * commands back to the target view. The free functions at the end fetch one numbered line from a
 * flat or a shared text.
 */
#include "app/editor/spelling/SpellingMenuController.h"

#include <algorithm>
#include <utility>

#include "platform/base/L10n.h"

namespace kestrow::editor {

namespace {

using Kind = SpellingMenuItem::Kind;

SpellingMenuItem actionItem(Kind kind, kf::Text title) {
  return {.kind = kind, .title = std::move(title)};
}

}  // namespace

std::shared_ptr<SpellingMenuController> SpellingMenuController::create(
    EditorBridgeCommands& bridge, std::shared_ptr<SpellCheckEngine> engine,
    SpellingIgnoreSink& ignoreSink, LineTextProvider lineText) {
  // `new` is called directly because the constructor is private, out of reach of
  // `std::make_shared`. The shared owner is what makes `weak_from_this` work in `receive`.
  return std::shared_ptr<SpellingMenuController>(
      new SpellingMenuController(bridge, std::move(engine), ignoreSink, std::move(lineText)));
}

SpellingMenuController::SpellingMenuController(EditorBridgeCommands& bridge,
                                               std::shared_ptr<SpellCheckEngine> engine,
                                               SpellingIgnoreSink& ignoreSink,
                                               LineTextProvider lineText)
    : bridge_(bridge),
      engine_(std::move(engine)),
      ignoreSink_(ignoreSink),
      lineText_(std::move(lineText)) {}

SpellingMenu SpellingMenuController::buildMenu(const SpellingMenuRequestedPayload& request) const {
  SpellingMenu menu{.title = u"Spelling"};
  std::vector<kf::Text> guesses = engine_->guesses(request.word);
  // Cuts from the end, so the engine's order stands: of eight guesses the first five stay.
  if (guesses.size() > maxGuesses) guesses.resize(maxGuesses);
  for (kf::Text& guess : guesses) menu.items.push_back(actionItem(Kind::guess, std::move(guess)));
  if (menu.items.empty()) {
    menu.items.push_back({.kind = Kind::noGuesses,
                          .title = kf::tr("No Guesses Found", "Spelling menu: no replacements"),
                          .isEnabled = false});
  }
  // A default-made item is a separator.
  menu.items.push_back({});
  if (engine_->hasLearned(request.word)) {
    menu.items.push_back(actionItem(
        Kind::unlearn, kf::tr("Unlearn Spelling", "Spelling menu: remove from the dictionary")));
  } else {
    menu.items.push_back(
        actionItem(Kind::learn, kf::tr("Learn Spelling", "Spelling menu: add to the dictionary")));
  }
  menu.items.push_back(actionItem(
      Kind::ignore, kf::tr("Ignore Spelling", "Spelling menu: ignore the word in this vault")));

  // Gathered apart from the menu so that a separator goes in only when at least one command
  // follows it. With no view, or a view that supports none of them, the menu ends at the ignore
  // item.
  std::vector<SpellingMenuItem> editing;
  if (auto target = targetView_.lock()) {
    const std::pair<EditingCommand, kf::Text> commands[] = {
        {EditingCommand::cut, kf::tr("Cut", "Edit command")},
        {EditingCommand::copy, kf::tr("Copy", "Edit command")},
        {EditingCommand::paste, kf::tr("Paste", "Edit command")}};
    for (const auto& [command, title] : commands) {
      if (target->supports(command)) {
        editing.push_back({.kind = Kind::editing, .title = title, .command = command});
      }
    }
  }
  if (!editing.empty()) {
    menu.items.push_back({});
    menu.items.insert(menu.items.end(), editing.begin(), editing.end());
  }
  return menu;
}

void SpellingMenuController::receive(const SpellingMenuRequestedPayload& request) {
  // Stored even when no menu will be shown, so the choose methods can still act on a synthetic
  // request.
  pendingRequest_ = request;
  SpellingMenu menu = buildMenu(request);
  auto target = targetView_.lock();
  if (request.synthetic || !target) return;
  // The view may hold the callback longer than the controller lives; a choice made after that does
  // nothing.
  std::weak_ptr<SpellingMenuController> weak = weak_from_this();
  target->present(menu, request.clientX, request.clientY, [weak](const SpellingMenuItem& item) {
    if (auto self = weak.lock()) self->choose(item);
  });
}

void SpellingMenuController::choose(const SpellingMenuItem& item) {
  switch (item.kind) {
    case Kind::guess:
      // The title of a guess is itself the replacement text, so it must stay just as the engine
      // gave it.
      chooseSuggestion(item.title);
      break;
    case Kind::learn:
      chooseLearn();
      break;
    case Kind::unlearn:
      chooseUnlearn();
      break;
    case Kind::ignore:
      chooseIgnore();
      break;
    case Kind::editing:
      // Locked again here, as the view may have gone since the menu was built.
      if (auto target = targetView_.lock(); target && item.command) target->perform(*item.command);
      break;
    case Kind::noGuesses:
    case Kind::separator:
      break;
  }
}

void SpellingMenuController::chooseSuggestion(kf::TextView guess) {
  if (!pendingRequest_) return;
  const SpellingMenuRequestedPayload& request = *pendingRequest_;
  // The menu does not block typing: replace only while the line still holds the word where the
  // page marked it, or the guess would overwrite whatever moved into those columns.
  std::optional<kf::Text> line = lineText_ ? lineText_(request.line) : std::nullopt;
  // Columns count from 0 and `to` is exclusive: with from 4 and to 7, "the teh cat" yields the
  // three units "teh". The bounds come before `substr`, so a line that has become shorter fails
  // the test instead of being cut out of range.
  bool stillThere =
      line && request.from >= 0 && request.from <= request.to &&
      request.to <= static_cast<int64_t>(line->size()) &&
      kf::TextView(*line).substr(request.from, request.to - request.from) == request.word;
  if (!stillThere) {
    logger_.info("spelling guess dropped: line {} no longer holds the word", request.line);
    return;
  }
  bridge_.replaceLineRange(static_cast<double>(request.line), static_cast<double>(request.from),
                           static_cast<double>(request.to), guess);
}

void SpellingMenuController::chooseLearn() {
  if (!pendingRequest_) return;
  engine_->learn(pendingRequest_->word);
  // Posted after the engine has changed, so that an observer asking the engine at once meets the
  // new dictionary.
  postSpellingDictionaryDidChange();
}

void SpellingMenuController::chooseUnlearn() {
  if (!pendingRequest_) return;
  engine_->unlearn(pendingRequest_->word);
  postSpellingDictionaryDidChange();
}

void SpellingMenuController::chooseIgnore() {
  if (!pendingRequest_) return;
  // Unlike learning, this posts no dictionary change itself; the sink alone is told.
  ignoreSink_.ignore(pendingRequest_->word);
}

namespace {

// Both text forms find a unit from a place (npos when it is not there) and cut a span.
template <class AnyText>
std::optional<kf::Text> lineOf(const AnyText& text, int64_t lineNumber) {
  if (lineNumber < 1) return std::nullopt;
  std::size_t start = 0;
  for (int64_t line = 1; line < lineNumber; ++line) {
    const std::size_t newline = text.find(u'\n', start);
    if (newline == kf::Text::npos) return std::nullopt;
    start = newline + 1;
  }
  const std::size_t end = std::min(text.find(u'\n', start), text.size());
  return kf::Text(text.substr(start, end - start));
}

}  // namespace

std::optional<kf::Text> lineOfText(kf::TextView text, int64_t lineNumber) {
  return lineOf(text, lineNumber);
}

std::optional<kf::Text> lineOfText(const kf::SharedText& text, int64_t lineNumber) {
  return lineOf(text, lineNumber);
}

}  // namespace kestrow::editor
