// The table around the caret as a total-row request needs it: the rows between the block's
// opening and closing lines (a line made of the user's table prefix doubled, the opener
// optionally followed by a format hint), the header first. A table without a hint, or with one
// that names no format, is read in the user's default table format.
const HINTS = {
  kestrow: "kestrow", pipe: "kestrow", pipes: "kestrow", markdown: "markdown",
  md: "markdown", csv: "csv", semicolon: "semicolon", ssv: "semicolon", scsv: "semicolon",
  tsv: "tsv", tab: "tsv", html: "html",
};

// Where a row of a table written line by line starts: after the line's indentation, the table
// prefix and one space. -1 when the line is no such row (a doubled prefix opens or closes a
// block).
export function rowStart(text, tableChar) {
  const indent = /^[ \t]*/.exec(text)[0].length;
  return tableChar && text[indent] === tableChar && text[indent + 1] === " " ? indent + 2 : -1;
}

// `doc` is a CodeMirror Text; `lineNumber` counts from 1. Null when the line is in no table or
// the table has no rows. A table is a block between two delimiters, or else the run of lines
// around `lineNumber` that each start with the single table prefix; the rows of the latter
// (`prefixed`) are given without their prefix, and they are read in the default format.
export function tableAround(doc, lineNumber, tableChar, defaultFormat = "kestrow") {
  if (!tableChar || lineNumber < 1 || lineNumber > doc.lines) return null;
  return blockTableAround(doc, lineNumber, tableChar, defaultFormat) ??
         lineTableAround(doc, lineNumber, tableChar, defaultFormat);
}

function blockTableAround(doc, lineNumber, tableChar, defaultFormat) {
  const delimiter = tableChar + tableChar;
  const isDelimiter = (n) => doc.line(n).text.trim().startsWith(delimiter);
  if (isDelimiter(lineNumber)) return null;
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
  return { format, headerRow: rows[0], dataRows: rows.slice(1), lastLine: closer - 1,
           prefixed: false };
}

function lineTableAround(doc, lineNumber, tableChar, defaultFormat) {
  const isRow = (n) => rowStart(doc.line(n).text, tableChar) >= 0;
  if (!isRow(lineNumber)) return null;
  let first = lineNumber;
  while (first > 1 && isRow(first - 1)) first--;
  let last = lineNumber;
  while (last < doc.lines && isRow(last + 1)) last++;
  const rows = [];
  for (let n = first; n <= last; n++) {
    const text = doc.line(n).text;
    rows.push(text.slice(rowStart(text, tableChar)));
  }
  return { format: defaultFormat, headerRow: rows[0], dataRows: rows.slice(1), lastLine: last,
           prefixed: true };
}
