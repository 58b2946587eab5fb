/*
 * Runs highlight.js inside a JavaScriptCore context and converts between UTF-8 strings and script
 * values. highlight and highlightAuto both call load first, which creates the context and
 * evaluates the main script if there is none yet; highlight then has makeAvailable check for the
 * language and evaluate its file if needed. A missing file or a failed call ends as an empty
 * optional. The set of loaded languages and the file counter describe the current context, so they
 * are reset along with it.
 */
#include "core/highlighting/worker/HighlightJSRuntime.h"

#include <algorithm>
#include <fstream>
#include <iterator>

#include <jsc/jsc.h>

#include "core/highlighting/HighlightJSRegistry.h"
#include "platform/base/Text.h"

namespace kestrow::highlighting {

namespace {

// The JavaScriptCore constructors and getters used here hand the caller a reference, which this
// gives back.
struct ObjectUnref {
  void operator()(gpointer object) const { g_object_unref(object); }
};
using ValuePtr = std::unique_ptr<JSCValue, ObjectUnref>;

struct BytesUnref {
  void operator()(GBytes* bytes) const { g_bytes_unref(bytes); }
};

// Reads the whole file unchanged, or gives none when it cannot be opened or read or is not valid
// UTF-8.
std::optional<std::string> readUtf8File(const std::filesystem::path& path) {
  std::ifstream file(path, std::ios::binary);
  if (!file) return std::nullopt;
  std::string content((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  if (file.bad() || !kf::isValidUtf8(content)) return std::nullopt;
  return content;
}

// A JavaScript string with exactly these UTF-8 bytes (a NUL in the code included).
ValuePtr newString(JSCContext* context, std::string_view text) {
  std::unique_ptr<GBytes, BytesUnref> bytes(g_bytes_new(text.data(), text.size()));
  return ValuePtr(jsc_value_new_string_from_bytes(context, bytes.get()));
}

// Accepts real strings only: undefined, null and numbers give none rather than their JavaScript
// string form. Copying by size keeps any NUL inside the text.
std::optional<std::string> toString(JSCValue* value) {
  if (value == nullptr || !jsc_value_is_string(value)) return std::nullopt;
  std::unique_ptr<GBytes, BytesUnref> bytes(jsc_value_to_string_as_bytes(value));
  if (!bytes) return std::nullopt;
  gsize size = 0;
  const auto* data = static_cast<const char*>(g_bytes_get_data(bytes.get(), &size));
  // GLib may return a null pointer for zero bytes; "" takes its place.
  return std::string(data == nullptr ? "" : data, size);
}

// Accepts null and non-objects, so the result of a failed call can be passed in unchecked.
ValuePtr property(JSCValue* object, const char* name) {
  if (object == nullptr || !jsc_value_is_object(object)) return nullptr;
  return ValuePtr(jsc_value_object_get_property(object, name));
}

}  // namespace

// Owns one reference to the context. Copying is ruled out because each copy would release that
// same reference.
struct HighlightJSRuntime::Context {
  explicit Context(JSCContext* made) : context(made) {}
  ~Context() { g_object_unref(context); }
  Context(const Context&) = delete;
  Context& operator=(const Context&) = delete;

  // The global "hljs", or null.
  ValuePtr hljs() const {
    // A global that was never defined comes back as an undefined value, not a null pointer, so the
    // object check is what detects it.
    ValuePtr value(jsc_context_get_value(context, "hljs"));
    if (!value || !jsc_value_is_object(value.get())) return nullptr;
    return value;
  }

  JSCContext* context;
};

HighlightJSRuntime::HighlightJSRuntime(std::filesystem::path scriptFolder)
    : scriptFolder_(std::move(scriptFolder)) {}

HighlightJSRuntime::~HighlightJSRuntime() = default;

bool HighlightJSRuntime::isLoaded() const { return context_ != nullptr; }

// The three fields change together: a fresh context has none of the added languages, and keeping
// the old set would make makeAvailable skip files it needs.
void HighlightJSRuntime::unload() {
  context_.reset();
  loadedLanguages_.clear();
  languageFilesEvaluated_ = 0;
}

bool HighlightJSRuntime::load() {
  if (context_) return true;
  const auto script = readUtf8File(scriptFolder_ / "highlight.min.js");
  if (!script) return false;
  JSCContext* made = jsc_context_new();
  if (made == nullptr) return false;
  // Held locally until "hljs" is found, so a failed load releases the context and leaves context_
  // null, and the next request tries again from the start.
  auto context = std::make_unique<Context>(made);
  // Script errors neither abort nor print: a failed call simply leaves its result missing.
  jsc_context_push_exception_handler(
      made, [](JSCContext*, JSCException*, gpointer) {}, nullptr, nullptr);
  // The script's own result is released at once; what counts is the global it leaves in the
  // context.
  ValuePtr(jsc_context_evaluate(made, script->data(), static_cast<gssize>(script->size())));
  if (!context->hljs()) return false;
  context_ = std::move(context);
  loadedLanguages_.clear();
  languageFilesEvaluated_ = 0;
  return true;
}

std::optional<std::vector<std::string>> HighlightJSRuntime::listLanguages() {
  if (!context_) return std::nullopt;
  const auto hljs = context_->hljs();
  if (!hljs) return std::nullopt;
  // G_TYPE_NONE ends the variadic argument list, so here the method is called without arguments.
  ValuePtr list(jsc_value_object_invoke_method(hljs.get(), "listLanguages", G_TYPE_NONE));
  if (!list || !jsc_value_is_array(list.get())) return std::nullopt;
  const auto length = property(list.get(), "length");
  if (!length || !jsc_value_is_number(length.get())) return std::nullopt;
  const int32_t count = jsc_value_to_int32(length.get());
  std::vector<std::string> names;
  for (int32_t i = 0; i < count; ++i) {
    ValuePtr item(jsc_value_object_get_property_at_index(list.get(), static_cast<guint>(i)));
    auto name = toString(item.get());
    // One entry that is not a string discards the whole list, so callers never see a partial one.
    if (!name) return std::nullopt;
    names.push_back(std::move(*name));
  }
  return names;
}

// Goes from the cheapest check to the dearest: the remembered set, the list highlight.js gives,
// then the language's own file. The names are compared exactly. Needs a loaded context, which is
// why highlight calls load first.
bool HighlightJSRuntime::makeAvailable(const std::string& language) {
  if (loadedLanguages_.contains(language)) return true;
  const auto has = [&](const std::optional<std::vector<std::string>>& names) {
    return names && std::find(names->begin(), names->end(), language) != names->end();
  };
  if (has(listLanguages())) {
    loadedLanguages_.insert(language);
    return true;
  }
  // Only the table's own identifiers name a file, so a language can never reach outside the
  // languages folder.
  if (!HighlightJSRegistry::perLanguagePacks().contains(kf::toUtf16(language))) return false;
  const auto script = readUtf8File(scriptFolder_ / "languages" / (language + ".min.js"));
  if (!script || !context_) return false;
  ValuePtr(
      jsc_context_evaluate(context_->context, script->data(), static_cast<gssize>(script->size())));
  ++languageFilesEvaluated_;
  // Script errors are swallowed, so asking for the list again is how a failed file is noticed. The
  // language then stays out of the set, and the next request for it evaluates the file and counts
  // it again.
  if (!has(listLanguages())) return false;
  loadedLanguages_.insert(language);
  return true;
}

std::optional<std::string> HighlightJSRuntime::highlight(std::string_view code,
                                                         const std::string& language) {
  if (!load() || !makeAvailable(language)) return std::nullopt;
  const auto hljs = context_->hljs();
  if (!hljs) return std::nullopt;
  JSCContext* context = context_->context;
  ValuePtr options(jsc_value_new_object(context, nullptr, nullptr));
  ValuePtr name = newString(context, language);
  // Makes highlight.js carry on past text that the language's grammar declares illegal instead of
  // giving up on the block.
  ValuePtr ignoreIllegals(jsc_value_new_boolean(context, TRUE));
  jsc_value_object_set_property(options.get(), "language", name.get());
  jsc_value_object_set_property(options.get(), "ignoreIllegals", ignoreIllegals.get());
  ValuePtr text = newString(context, code);
  // Arguments go in as pairs of type and value, closed by G_TYPE_NONE; without that end mark the
  // call would read past them.
  ValuePtr result(jsc_value_object_invoke_method(hljs.get(), "highlight", JSC_TYPE_VALUE,
                                                 text.get(), JSC_TYPE_VALUE, options.get(),
                                                 G_TYPE_NONE));
  // A call that threw leaves no object here, and property and toString pass that on as none.
  const auto value = property(result.get(), "value");
  return toString(value.get());
}

std::optional<HighlightJSRuntime::Detection> HighlightJSRuntime::highlightAuto(
    std::string_view code) {
  if (!load()) return std::nullopt;
  const auto hljs = context_->hljs();
  if (!hljs) return std::nullopt;
  ValuePtr text = newString(context_->context, code);
  ValuePtr result(jsc_value_object_invoke_method(hljs.get(), "highlightAuto", JSC_TYPE_VALUE,
                                                 text.get(), G_TYPE_NONE));
  auto language = toString(property(result.get(), "language").get());
  if (!language || language->empty()) return std::nullopt;
  const auto relevance = property(result.get(), "relevance");
  // A relevance that is missing or not a number counts as 0, and the language is still reported.
  const double score = relevance && jsc_value_is_number(relevance.get())
                           ? jsc_value_to_double(relevance.get())
                           : 0.0;
  return Detection{.language = std::move(*language), .relevance = score};
}

}  // namespace kestrow::highlighting
