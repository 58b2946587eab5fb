// Arbitrary text through the helpers that take addresses apart; the first byte picks one:
// - the folder of a file URI (for "show in folder"): a local file's folder is a file URI ending
//   in "/", and nothing comes back for a URI that is no local file;
// - the remote media file of a media line: only an http(s) address taken from the line itself
//   (its host is GLib's reading of it, percent escapes decoded, so it need not appear as is);
// - the media labels, which read a web address's path: a caption and a symbol name for any text.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "app/editor/RemoteMediaReference.h"
#include "app/media/MediaLabels.h"
#include "app/rendered/settings/linux/GioExternalURLOpener.h"
#include "tests/fuzz/FuzzInput.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using kestrow::fuzz::check;
  kestrow::fuzz::FuzzInput input(data, size);
  const uint8_t choice = input.byte();
  const std::string_view rest = input.remainingBytes();
  switch (choice % 3) {
    case 0: {
      // The URI goes to GLib as a C string: a NUL would end it early.
      const std::string uri(rest.substr(0, rest.find('\0')));
      if (const auto folder = kestrow::platform::containingFolderURI(uri)) {
        check(folder->starts_with("file:///") && folder->ends_with("/"),
              "a folder that is no file URI of a folder", *folder);
      }
      break;
    }
    case 1: {
      const kf::Text line = kestrow::fuzz::textOf(rest, false);
      if (const auto found = kestrow::editor::remoteReferenceOf(line, u"@ ")) {
        check(found->url.starts_with("http://") || found->url.starts_with("https://"),
              "a remote reference that is no web address", found->url);
        check(line.find(found->reference) != kf::Text::npos, "a reference not on the line");
      }
      break;
    }
    default: {
      if (!kf::isValidUtf8(rest)) return 0;
      const std::string reference(rest);
      check(!kestrow::media::mediaPlaceholderSymbolName(reference).empty(), "no symbol");
      (void)kestrow::media::mediaFallbackLabel(reference);
      (void)kestrow::media::mediaFileStem(reference);
      break;
    }
  }
  return 0;
}
