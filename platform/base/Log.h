#pragma once

#include <chrono>
#include <concepts>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "platform/base/Text.h"

namespace kf {

// os_log's levels; `notice` is its "default".
enum class LogLevel { debug, info, notice, error, fault };

// One rendered argument of a log message.
struct LogArgument {
  std::string text;
  bool isPublic = false;
};

// Marks an argument public or private regardless of its type.
template <class T>
struct PublicLogValue {
  const T& value;
};
template <class T>
struct PrivateLogValue {
  const T& value;
};
template <class T>
[[nodiscard]] PublicLogValue<T> pub(const T& value) {
  return {value};
}
template <class T>
[[nodiscard]] PrivateLogValue<T> priv(const T& value) {
  return {value};
}

// Identifiers, counts and durations are public; note content is private. So numbers and booleans
// are public by default, and strings, texts and paths are private unless wrapped in pub().
LogArgument logArgument(std::string_view value);
LogArgument logArgument(const char* value);
LogArgument logArgument(const std::string& value);
LogArgument logArgument(TextView value);
LogArgument logArgument(const Text& value);
LogArgument logArgument(const std::filesystem::path& value);
LogArgument logArgument(bool value);
LogArgument logArgument(double value);
LogArgument logArgument(std::chrono::nanoseconds value);
template <std::integral T>
requires(!std::same_as<T, bool> && !std::same_as<T, char>) LogArgument logArgument(T value) {
  return LogArgument{.text = std::to_string(value), .isPublic = true};
}
template <class T>
LogArgument logArgument(const PublicLogValue<T>& marked) {
  auto argument = logArgument(marked.value);
  argument.isPublic = true;
  return argument;
}
template <class T>
LogArgument logArgument(const PrivateLogValue<T>& marked) {
  auto argument = logArgument(marked.value);
  argument.isPublic = false;
  return argument;
}

// A log of one component, written through GLib's structured logging (journald or stderr) with
// GLIB_DOMAIN = subsystem and a CATEGORY field. Messages are formats in which each "{}" takes
// the next argument ("{{" and "}}" write braces):
//   log.info("loaded {} notes from {}", count, kf::pub(path));
// A private argument prints "<private>" unless the environment has KESTROW_LOG_PRIVATE=1.
// Thread-safe; cheap to copy.
class Logger {
 public:
  static constexpr std::string_view defaultSubsystem = "com.norv.Kestrow";

  explicit Logger(std::string category);
  Logger(std::string subsystem, std::string category);

  template <class... Args>
  void debug(std::string_view format, const Args&... args) const {
    write(LogLevel::debug, format, {logArgument(args)...});
  }
  template <class... Args>
  void info(std::string_view format, const Args&... args) const {
    write(LogLevel::info, format, {logArgument(args)...});
  }
  template <class... Args>
  void notice(std::string_view format, const Args&... args) const {
    write(LogLevel::notice, format, {logArgument(args)...});
  }
  template <class... Args>
  void error(std::string_view format, const Args&... args) const {
    write(LogLevel::error, format, {logArgument(args)...});
  }
  template <class... Args>
  void fault(std::string_view format, const Args&... args) const {
    write(LogLevel::fault, format, {logArgument(args)...});
  }

  void write(LogLevel level, std::string_view format,
             const std::vector<LogArgument>& arguments) const;

  [[nodiscard]] const std::string& subsystem() const { return subsystem_; }
  [[nodiscard]] const std::string& category() const { return category_; }

 private:
  std::string subsystem_;
  std::string category_;
};

// Substitutes the arguments into `format`, private ones as "<private>" unless `revealPrivate`.
[[nodiscard]] std::string renderLogMessage(std::string_view format,
                                           const std::vector<LogArgument>& arguments,
                                           bool revealPrivate);

// Overrides KESTROW_LOG_PRIVATE for the process (nullopt: follow the environment again).
void overrideLogPrivacy(std::optional<bool> revealPrivate);

struct LogEntry {
  LogLevel level = LogLevel::notice;
  std::string subsystem;
  std::string category;
  std::string message;

  bool operator==(const LogEntry&) const = default;
};

// Records every message logged by any thread while it lives, as it would be written. While a
// capture is active nothing reaches GLib, so expected errors do not clutter test output.
class LogCapture {
 public:
  LogCapture();
  ~LogCapture();
  LogCapture(const LogCapture&) = delete;
  LogCapture& operator=(const LogCapture&) = delete;

  [[nodiscard]] std::vector<LogEntry> entries() const;
  // The messages alone, in order.
  [[nodiscard]] std::vector<std::string> messages() const;

 private:
  friend class Logger;
  void record(const LogEntry& entry);

  std::vector<LogEntry> entries_;
};

// Measures an interval ("ExportSerialize", "LayoutRebuild", …) from construction to
// destruction and logs it at debug level as "signpost <name>: <ms> ms". Signposts are off
// unless KESTROW_SIGNPOSTS=1 or overrideEnabled(true); when off they cost one check.
class Signpost {
 public:
  Signpost(const Logger& log, std::string name);
  ~Signpost();
  Signpost(const Signpost&) = delete;
  Signpost& operator=(const Signpost&) = delete;

  // A single point in time, such as "LayoutPass".
  static void event(const Logger& log, std::string_view name);
  [[nodiscard]] static bool isEnabled();
  static void overrideEnabled(std::optional<bool> enabled);

 private:
  Logger log_;
  std::string name_;
  std::optional<std::chrono::steady_clock::time_point> start_;
};

}  // namespace kf
