// The table around the caret as a total-row request needs it: the rows between the block's
// opening and closing lines (a line made of the user's table prefix doubled, the opener
// optionally followed by a format hint), the header first. A table without a hint, or with one
// that names no format, is read in the user's default table format.
const HINTS = {
  kestrow: "kestrow", pipe: "kestrow", pipes: "kestrow", markdown: "markdown",
  md: "markdown", csv: "csv", semicolon: "semicolon", ssv: "semicolon", scsv: "semicolon",
  tsv: "tsv", tab: "tsv", html: "html",
};

// `doc` is a CodeMirror Text; `lineNumber` counts from 1. Null when the line is not inside a
// table block or the table has no rows.
export function tableAround(doc, lineNumber, tableChar, defaultFormat = "kestrow") {
  if (!tableChar) return null;
  const delimiter = tableChar + tableChar;
  const isDelimiter = (n) => doc.line(n).text.trim().startsWith(delimiter);
  if (lineNumber < 1 || lineNumber > doc.lines || isDelimiter(lineNumber)) return null;
  // Delimiters pair up from the top: the line is inside when an odd number lie above it.
  let opener = 0;
  for (let n = 1; n < lineNumber; n++) {
    if (isDelimiter(n)) opener = opener ? 0 : n;
  }
  if (!opener) return null;
  let closer = lineNumber + 1;
  while (closer <= doc.lines && !isDelimiter(closer)) closer++;
  if (closer > doc.lines) return null;
  // The hint is the word glued to the doubled prefix; a name comes after a space.
  const hint = /^\S*/.exec(doc.line(opener).text.trim().slice(delimiter.length))[0].toLowerCase();
  const format = HINTS[hint] ?? defaultFormat;
  const rows = [];
  for (let n = opener + 1; n < closer; n++) rows.push(doc.line(n).text);
  if (rows.length === 0) return null;
  return { format, headerRow: rows[0], dataRows: rows.slice(1), lastLine: closer - 1 };
}
