#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <variant>

namespace kestrow::automation {

// What a link clicked inside the application asks for: show a note (named as the link names
// it, scrolled to an optional heading) or create the missing note a link names. Names are
// UTF-8 text as the link gave them.
struct InAppLinkAction {
  struct OpenNote {
    std::string vaultPath;
    std::optional<std::string> fragment;
    bool operator==(const OpenNote&) const = default;
  };
  struct CreateNote {
    std::string target;
    bool operator==(const CreateNote&) const = default;
  };

  std::variant<OpenNote, CreateNote> value;
  bool operator==(const InAppLinkAction&) const = default;

  // The action an address of the application's own scheme asks for:
  // "kestrow://open?name=…&heading=…", scheme and host in any case, the query items
  // percent-decoded. The first item named exactly "name" must have a non-empty value; the first
  // "heading" item gives the fragment when it is not empty. Every other address (another scheme,
  // host or action, "kestrow://x-callback-url/…") gives none, so only `OpenNote` is ever made.
  // Pure; any thread.
  [[nodiscard]] static std::optional<InAppLinkAction> parse(std::string_view url);
};

}  // namespace kestrow::automation
