#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "app/editor/bridge/EditorBridgeCommands.h"
#include "app/editor/bridge/InboundMessage.h"
#include "app/editor/spelling/SpellCheckEngine.h"
#include "platform/base/Log.h"
#include "platform/base/SharedText.h"
#include "platform/base/Text.h"

namespace kestrow::editor {

enum class EditingCommand { cut, copy, paste };

struct SpellingMenuItem {
  enum class Kind { guess, noGuesses, learn, unlearn, ignore, separator, editing };
  Kind kind = Kind::separator;
  kf::Text title;
  bool isEnabled = true;
  // For an editing item: the command it runs.
  std::optional<EditingCommand> command;
  bool operator==(const SpellingMenuItem&) const = default;
};

// The spelling menu of a misspelled word: guesses, then learning and ignoring, then the view's
// editing commands.
struct SpellingMenu {
  kf::Text title;
  std::vector<SpellingMenuItem> items;
  bool operator==(const SpellingMenu&) const = default;
};

// The view the menu pops up in (the editor's web view). Main thread.
class SpellingMenuTarget {
 public:
  virtual ~SpellingMenuTarget() = default;
  [[nodiscard]] virtual bool supports(EditingCommand command) const = 0;
  virtual void perform(EditingCommand command) = 0;
  // Shows `menu` at (x, y), page coordinates from the view's top left; an activated item is
  // handed to `choose`.
  virtual void present(const SpellingMenu& menu, double x, double y,
                       std::function<void(const SpellingMenuItem&)> choose) = 0;
};

// Answers the page's "spellingMenuRequested": builds the menu of the marked word, shows it and
// carries out the chosen item. Main thread only.
class SpellingMenuController : public std::enable_shared_from_this<SpellingMenuController> {
 public:
  // The text of a line of the editor's mirror by 1-based number, if there is such a line.
  using LineTextProvider = std::function<std::optional<kf::Text>(int64_t lineNumber)>;

  // `bridge` and `ignoreSink` must outlive the controller.
  static std::shared_ptr<SpellingMenuController> create(EditorBridgeCommands& bridge,
                                                        std::shared_ptr<SpellCheckEngine> engine,
                                                        SpellingIgnoreSink& ignoreSink,
                                                        LineTextProvider lineText);

  // Held weakly: the menu is not shown once the view is gone.
  void setTargetView(std::weak_ptr<SpellingMenuTarget> target) { targetView_ = std::move(target); }

  // Stores the request, builds its menu and presents it (a synthetic request is never shown).
  void receive(const SpellingMenuRequestedPayload& request);
  [[nodiscard]] SpellingMenu buildMenu(const SpellingMenuRequestedPayload& request) const;
  [[nodiscard]] const std::optional<SpellingMenuRequestedPayload>& pendingRequest() const {
    return pendingRequest_;
  }

  // The item actions; each does nothing without a pending request.
  void chooseSuggestion(kf::TextView guess);
  void chooseLearn();
  void chooseUnlearn();
  void chooseIgnore();
  void choose(const SpellingMenuItem& item);

  static constexpr std::size_t maxGuesses = 5;

 private:
  SpellingMenuController(EditorBridgeCommands& bridge, std::shared_ptr<SpellCheckEngine> engine,
                         SpellingIgnoreSink& ignoreSink, LineTextProvider lineText);

  EditorBridgeCommands& bridge_;
  std::shared_ptr<SpellCheckEngine> engine_;
  SpellingIgnoreSink& ignoreSink_;
  LineTextProvider lineText_;
  std::weak_ptr<SpellingMenuTarget> targetView_;
  std::optional<SpellingMenuRequestedPayload> pendingRequest_;
  kf::Logger logger_{"SpellingMenu"};
};

// Line `lineNumber` (1-based) of `text` split at "\n", if the text has that many lines. A shared
// text is read by its runs, never made flat for one line.
[[nodiscard]] std::optional<kf::Text> lineOfText(kf::TextView text, int64_t lineNumber);
[[nodiscard]] std::optional<kf::Text> lineOfText(const kf::SharedText& text, int64_t lineNumber);

}  // namespace kestrow::editor
