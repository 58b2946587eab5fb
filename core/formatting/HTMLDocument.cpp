/*
 * Assembles a complete HTML page by joining fixed markup, the built-in style sheet, an optional
 * heading and the caller's body.
 */
#include "core/formatting/HTMLDocument.h"

#include "core/formatting/InlineHtml.h"

namespace kestrow::formatting {

namespace {

// Goes into the style element without escaping, so it must never contain a closing style tag.
// Adjacent literals are joined by the compiler, so line breaks exist only where "\n" is written.
constexpr char16_t documentStyleSheet[] =
    u"body {\n"
    u"    font-family: -apple-system, BlinkMacSystemFont, 'Helvetica Neue', sans-serif;\n"
    u"    font-size: 15px;\n"
    u"    line-height: 1.5;\n"
    u"    color: #1D1D1F;\n"
    u"    max-width: 680px;\n"
    u"    margin: 0 auto;\n"
    u"    padding: 16px;\n"
    u"}\n"
    u"h1 { font-size: 1.6em; margin: 1em 0 0.4em; border-bottom: 1px solid #E0E0E0; "
    u"padding-bottom: 4px; }\n"
    u"h2 { font-size: 1.3em; margin: 0.9em 0 0.3em; border-bottom: 1px solid #E0E0E0; "
    u"padding-bottom: 3px; }\n"
    u"h3 { font-size: 1.1em; margin: 0.8em 0 0.2em; }\n"
    u"p { margin: 0.4em 0; }\n"
    u"ul, ol { margin: 0.4em 0; padding-left: 1.5em; }\n"
    u"li { margin: 0.2em 0; }\n"
    u"pre {\n"
    u"    background-color: #F5F5F5;\n"
    u"    padding: 10px 14px;\n"
    u"    font-family: 'SF Mono', Menlo, monospace;\n"
    u"    font-size: 0.88em;\n"
    u"    white-space: pre-wrap;\n"
    u"    margin: 0.5em 0;\n"
    u"}\n"
    u"code { font-family: 'SF Mono', Menlo, monospace; font-size: 0.88em; }\n"
    u"table { border-collapse: collapse; margin: 0.5em 0; width: 100%; }\n"
    u"th { background-color: #F0F0F0; text-align: left; padding: 6px 10px; "
    u"border: 1px solid #E8E8E8; font-weight: 600; }\n"
    u"td { padding: 6px 10px; border: 1px solid #E8E8E8; }\n"
    u"img { max-width: 100%; }";

}  // namespace

// The view refers to static storage, so it stays valid for the whole run of the program.
kf::TextView htmlDocumentStyleSheet() { return documentStyleSheet; }

kf::Text wrapHTMLDocument(kf::TextView title, kf::TextView body) {
  kf::Text out = u"<!DOCTYPE html>\n<html><head><meta charset=\"utf-8\"><style>";
  out += documentStyleSheet;
  out += u"</style></head><body>\n";
  // The title is plain text and is escaped here. The body is taken as finished markup, so its
  // caller must already have escaped any text in it; escaping it again would show its tags as
  // text.
  if (!title.empty()) out += u"<h1>" + htmlEscaped(title) + u"</h1>\n";
  out += body;
  out += u"\n</body></html>";
  return out;
}

}  // namespace kestrow::formatting
