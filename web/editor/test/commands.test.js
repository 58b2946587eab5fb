// The editor commands over CodeMirror state: a table of documents with the selection written
// into them ("|" a caret, "[" … "]" a selection, several of either for several ranges). The
// commands that measure lines on screen (paging, deleting to a line's visual end, deleting
// lines) need the page's view and are run there.
import { test } from "node:test";
import assert from "node:assert/strict";
import { EditorState, EditorSelection } from "@codemirror/state";
import { COMMANDS, EDITOR_COMMAND_IDS } from "../src/commands.js";

const prefixEntries = [
  { char: "#", type: "heading" }, { char: "-", type: "task" }, { char: "+", type: "completion" },
  { char: "*", type: "bullet" }, { char: "%", type: "comment" }, { char: "|", type: "table" },
];

function parse(marked) {
  let doc = "";
  const ranges = [];
  let anchor = null;
  for (const ch of marked) {
    if (ch === "|" && anchor === null) ranges.push(EditorSelection.cursor(doc.length));
    else if (ch === "[") anchor = doc.length;
    else if (ch === "]") {
      ranges.push(EditorSelection.range(anchor, doc.length));
      anchor = null;
    } else doc += ch;
  }
  return EditorState.create({
    doc, selection: EditorSelection.create(ranges, ranges.length - 1),
    extensions: [EditorState.allowMultipleSelections.of(true)],
  });
}

function show(state) {
  let text = state.doc.toString();
  const marks = [];
  for (const r of state.selection.ranges) {
    if (r.empty) marks.push([r.head, "|"]);
    else marks.push([r.to, "]"], [r.from, "["]);
  }
  marks.sort((a, b) => b[0] - a[0]);
  for (const [pos, mark] of marks) text = text.slice(0, pos) + mark + text.slice(pos);
  return text;
}

function runOn(marked, id) {
  let state = parse(marked);
  const target = { get state() { return state; }, dispatch: (tr) => { state = tr.state; } };
  const acted = COMMANDS[id](target, { prefixEntries });
  return { acted, text: show(state) };
}

// Table cells use "|" too, so table cases mark the caret with "^" instead.
function runInTable(marked, id) {
  const caret = marked.indexOf("^");
  let state = EditorState.create({ doc: marked.replace("^", ""), selection: EditorSelection.cursor(caret) });
  const target = { get state() { return state; }, dispatch: (tr) => { state = tr.state; } };
  const acted = COMMANDS[id](target, { prefixEntries });
  const head = state.selection.main.head;
  const text = state.doc.toString();
  return { acted, text: `${text.slice(0, head)}^${text.slice(head)}` };
}

const cases = [
  ["insertLineBelow", "  ab|c\nx", "  abc\n  |\nx"],
  ["insertLineAbove", "a\n  b|c", "a\n  |\n  bc"],
  ["duplicateLines", "ab|c", "abc\nab|c"],
  ["joinLineBelow", "ab|c  \n   def", "abc| def"],
  ["moveLineDown", "a|\nb", "b\na|"],
  ["selectWord", "one tw|o three", "one [two] three"],
  ["selectLine", "a\nb|c\nd", "a\n[bc\n]d"],
  ["selectParagraph", "a\n\nb\nc|\nd\n\ne", "a\n\n[b\nc\nd]\n\ne"],
  ["toggleBold", "a [word] b", "a **[word]** b"],
  ["toggleBold", "a **[word]** b", "a [word] b"],
  ["toggleBold", "plain [word\n]", "plain **[word]**\n"],
  // A selection taking in the line's prefix wraps the text after it.
  ["toggleBold", "[- task C]", "- **[task C]**"],
  ["toggleBold", "  [- task C]", "  - **[task C]**"],
  ["toggleBold", "[## Plan]", "## **[Plan]**"],
  ["toggleItalic", "-[ task]", "- *[task]*"],
  ["toggleItalic", "[x]", "*[x]*"],
  ["toggleHeading", "Ti|tle", "# Ti|tle"],
  ["toggleTask", "[buy\nsell]", "- [buy\n- sell]"],
  ["toggleTask", "- bu|y", "bu|y"],
  ["toggleComment", "no|te", "% no|te"],
  ["indentMore", "a|b", "  a|b"],
  ["addNextOccurrence", "[ab] x ab", "[ab] x [ab]"],
  ["selectAllOccurrences", "a|b x ab ab", "[ab] x [ab] [ab]"],
  ["popLastCursor", "[ab] x [ab]", "[ab] x ab"],
  ["skipCurrentAndAddNext", "ab x [ab] ab", "ab x ab [ab]"],
];

test("each command changes the text and the selection as a user expects", () => {
  for (const [id, before, after] of cases) {
    const { acted, text } = runOn(before, id);
    assert.equal(acted, true, `${id} on ${JSON.stringify(before)}`);
    assert.equal(text, after, `${id} on ${JSON.stringify(before)}`);
  }
});

test("table commands swap and fill the cells of the table around the caret", () => {
  const table = (rows) => `||\n${rows}\n||`;
  const cases2 = [
    ["swapTableCellRight", table("a^ | b | c\n1 | 2 | 3"), table("b | ^a | c\n1 | 2 | 3")],
    ["swapTableCellLeft", table("a | b^ | c"), table("^b | a | c")],
    ["swapTableCellDown", table("a | b^\n1 | 2"), table("a | 2\n1 | ^b")],
    ["swapTableCellUp", table("a | b\n1 | ^2"), table("a | ^2\n1 | b")],
    ["fillDown", table("h | x\n1 | 2\n3 | ^"), table("h | x\n1 | 2\n3 | 2 ^")],
  ];
  for (const [id, before, after] of cases2) {
    const { acted, text } = runInTable(before, id);
    assert.equal(acted, true, id);
    assert.equal(text, after, id);
  }
  assert.equal(runInTable("a | b^", "swapTableCellRight").acted, false, "not inside a table");
  assert.equal(runInTable(table("a | b^"), "swapTableCellRight").acted, false, "no cell beyond");
});

test("table commands act on a table written line by line with the table prefix", () => {
  const ampersand = [{ char: "&", type: "table" }];
  const run = (marked, id) => {
    const caret = marked.indexOf("^");
    let state = EditorState.create({ doc: marked.replace("^", ""),
                                     selection: EditorSelection.cursor(caret) });
    const target = { get state() { return state; }, dispatch: (tr) => { state = tr.state; } };
    const acted = COMMANDS[id](target, { prefixEntries: ampersand });
    const head = state.selection.main.head;
    const text = state.doc.toString();
    return { acted, text: `${text.slice(0, head)}^${text.slice(head)}` };
  };
  const cases = [
    ["swapTableCellRight", "& Item | Qty\n& app^les | 3", "& Item | Qty\n& 3 | ^apples"],
    ["swapTableCellLeft", "intro\n& a | b^\nafter", "intro\n& ^b | a\nafter"],
    ["swapTableCellUp", "& a | b\n& 1 | ^2", "& a | ^2\n& 1 | b"],
    ["swapTableCellDown", "  & a^ | b\n  & 1 | 2", "  & 1 | b\n  & ^a | 2"],
    ["fillDown", "& h | x\n& 1 | 2\n& 3 | ^", "& h | x\n& 1 | 2\n& 3 | 2 ^"],
  ];
  for (const [id, before, after] of cases) {
    const { acted, text } = run(before, id);
    assert.equal(acted, true, `${id} on ${JSON.stringify(before)}`);
    assert.equal(text, after, `${id} on ${JSON.stringify(before)}`);
  }
  // The first cell never reaches over the prefix, and the run ends at a line without one.
  assert.equal(run("& a^ | b", "swapTableCellLeft").acted, false, "no cell before the first");
  assert.equal(run("& a | b\nx | ^y", "swapTableCellUp").acted, false, "not a row");
  assert.equal(run("& a | b\n\n& 1 | ^2", "swapTableCellUp").acted, false, "another table");
});

test("commands with nothing to act on say so", () => {
  for (const [id, before] of [["joinLineBelow", "last|"], ["popLastCursor", "one|"],
                              ["selectParagraph", "a\n|\nb"], ["toggleHeading", "|"]]) {
    const expected = id !== "toggleHeading";
    assert.equal(runOn(before, id).acted, !expected ? true : false, id);
  }
});

test("every command the shortcut store binds is one of the page's", () => {
  const pageOwn = ["insertTotalRow", "pageUp", "pageDown", "scrollRenderedUp", "scrollRenderedDown"];
  assert.equal(EDITOR_COMMAND_IDS.length, 38);
  for (const id of EDITOR_COMMAND_IDS) {
    assert.ok(COMMANDS[id] || pageOwn.includes(id), id);
  }
});
