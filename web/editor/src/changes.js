// How the page reports its own edits: one "textChanged" per transaction, over whole lines of the
// document before the change. Offsets count UTF-16 code units, as CodeMirror's positions do.
// Pure: shared by the page and its node tests.

// The "textChanged" message of one transaction (`startDoc` before, `doc` after, `changes` its
// ChangeSet), or null when the transaction changed nothing.
export function textChangedMessage(startDoc, doc, changes, isMarkedText = false) {
  let fromA = Infinity;
  let toA = -Infinity;
  let fromB = Infinity;
  let toB = -Infinity;
  changes.iterChangedRanges((fa, ta, fb, tb) => {
    fromA = Math.min(fromA, fa);
    toA = Math.max(toA, ta);
    fromB = Math.min(fromB, fb);
    toB = Math.max(toB, tb);
  }, true);
  if (fromA === Infinity) return null;
  // Text before the first change and after the last one is the same in both documents, so the
  // whole lines around the changed span of one stand for the whole lines around the other.
  const firstOld = startDoc.lineAt(fromA);
  const lastOld = startDoc.lineAt(toA);
  const firstNew = doc.lineAt(fromB);
  const lastNew = doc.lineAt(toB);
  const newLines = [];
  for (let n = firstNew.number; n <= lastNew.number; n++) newLines.push(doc.line(n).text);
  return {
    type: "textChanged",
    fromLine: firstOld.number,
    toLine: lastOld.number,
    newLines,
    totalLinesAfter: doc.lines,
    isMarkedText,
    fromChar: firstOld.from,
    toChar: lastOld.to,
  };
}

// What the native side does with a "textChanged": splice the mirror. For tests.
export function applyToMirror(mirror, message) {
  const length = Math.max(message.toChar - message.fromChar, 0);
  return (
    mirror.text.slice(0, message.fromChar) +
    message.newLines.join("\n") +
    mirror.text.slice(message.fromChar + length)
  );
}

export function selectionMessage(selection, isComposing) {
  return {
    type: "selectionChanged",
    ranges: selection.ranges.map((range) => ({ anchor: range.anchor, head: range.head })),
    mainIndex: selection.mainIndex,
    isComposing,
  };
}
