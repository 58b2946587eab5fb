// Files dropped or pasted into the editor: which files a transfer carries, and the media lines
// their stored copies become. Pure functions over a DataTransfer-like object and a document.

// The lines of a URI list (RFC 2483): comment lines ("#") and blank lines left out.
function uriListEntries(text) {
  return (text ?? "")
    .split(/\r?\n/)
    .map((line) => line.trim())
    .filter((line) => line !== "" && !line.startsWith("#"));
}

function dataOf(transfer, type) {
  const types = Array.from(transfer.types ?? []);
  return types.includes(type) ? transfer.getData(type) : "";
}

// The file URLs a drag or paste carries, in order. A file manager's drag offers them as a URI
// list; the web view may hand such a drag over as its plain text alone, so a plain text made
// only of file URLs counts as the same files. Anything else (a link, a selection of text) is no
// file, and the editor drops it as text.
export function transferFileURLs(transfer) {
  if (!transfer) return [];
  const listed = uriListEntries(dataOf(transfer, "text/uri-list"));
  const files = listed.filter((uri) => uri.startsWith("file:"));
  if (files.length > 0) return files;
  const plain = uriListEntries(dataOf(transfer, "text/plain"));
  return plain.length > 0 && plain.every((line) => line.startsWith("file://")) ? plain : [];
}

// Whether the transfer carries files, which become media lines or nothing: never text.
export function carriesFiles(transfer) {
  return !!transfer && ((transfer.files?.length ?? 0) > 0 || transferFileURLs(transfer).length > 0);
}

// The change that puts one media line per reference at the line holding `pos`: a blank line
// is replaced, any other line keeps its text and the media lines go below it. `prefix` is the
// media item's prefix character ("" when the mapping has none).
export function mediaLinesChange(doc, pos, references, prefix) {
  const lines = references.map((reference) => (prefix ? `${prefix} ${reference}` : reference));
  const line = doc.lineAt(Math.max(0, Math.min(pos, doc.length)));
  const text = lines.join("\n");
  if (line.text.trim() === "") return { from: line.from, to: line.to, insert: text };
  return { from: line.to, insert: `\n${text}` };
}
