// Dropped and pasted files: which transfers are files, and where their media lines go.
import { test } from "node:test";
import assert from "node:assert/strict";
import { Text } from "@codemirror/state";
import { carriesFiles, transferFileURLs, mediaLinesChange } from "../src/mediaDrops.js";

// A DataTransfer as the web view hands one over: its types, their data and its files.
function transfer(data, files = []) {
  return { types: Object.keys(data), getData: (type) => data[type] ?? "", files };
}

test("a transfer's file URLs come from its URI list, else from plain text of file URLs", () => {
  const cases = [
    { name: "a file manager's list",
      data: { "text/uri-list": "file:///tmp/a.png\r\nfile:///tmp/b%20c.jpg\r\n" },
      urls: ["file:///tmp/a.png", "file:///tmp/b%20c.jpg"] },
    { name: "comments and web links in the list are no files",
      data: { "text/uri-list": "# from a browser\nhttps://example.com/x.png\nfile:///tmp/a.png" },
      urls: ["file:///tmp/a.png"] },
    { name: "the file as the drag's plain text only",
      data: { "text/plain": "file:///tmp/orange.png" }, urls: ["file:///tmp/orange.png"] },
    { name: "plain text with a file URL among words is text",
      data: { "text/plain": "see file:///tmp/orange.png" }, urls: [] },
    { name: "plain text mixing a file URL and a line of text is text",
      data: { "text/plain": "file:///tmp/a.png\nnotes" }, urls: [] },
    { name: "a dragged web link is text",
      data: { "text/uri-list": "https://example.com", "text/plain": "https://example.com" },
      urls: [] },
    { name: "a text selection", data: { "text/plain": "+ milk" }, urls: [] },
    { name: "nothing", data: {}, urls: [] },
  ];
  for (const c of cases) {
    assert.deepEqual(transferFileURLs(transfer(c.data)), c.urls, c.name);
    assert.equal(carriesFiles(transfer(c.data)), c.urls.length > 0, c.name);
  }
  assert.deepEqual(transferFileURLs(null), []);
});

test("files without URLs (a picture dragged out of a page) are files too", () => {
  assert.equal(carriesFiles(transfer({}, [{ name: "x.png", type: "image/png" }])), true);
  assert.equal(carriesFiles(null), false);
});

function apply(doc, pos, references, prefix = "@") {
  const text = Text.of(doc.split("\n"));
  const change = mediaLinesChange(text, pos, references, prefix);
  return text.replace(change.from, change.to ?? change.from, Text.of(change.insert.split("\n")))
    .toString();
}

test("media lines go below the line of the drop, or onto a blank line, never into a line", () => {
  const note = "# Baking\n@ cake.png\n+ buy flour";
  const cases = [
    { name: "past the last line", doc: note, pos: note.length, refs: ["a.png"],
      want: "# Baking\n@ cake.png\n+ buy flour\n@ a.png" },
    { name: "in the middle of a media line", doc: note, pos: 13, refs: ["a.png"],
      want: "# Baking\n@ cake.png\n@ a.png\n+ buy flour" },
    { name: "at the start of a task", doc: note, pos: 20, refs: ["a.png"],
      want: "# Baking\n@ cake.png\n+ buy flour\n@ a.png" },
    { name: "several files, in order", doc: note, pos: 0, refs: ["a.png", "b.mp4"],
      want: "# Baking\n@ a.png\n@ b.mp4\n@ cake.png\n+ buy flour" },
    { name: "a blank line takes the lines", doc: "a\n\nb", pos: 2, refs: ["a.png"],
      want: "a\n@ a.png\nb" },
    { name: "a line of spaces is blank", doc: "a\n   ", pos: 5, refs: ["a.png"],
      want: "a\n@ a.png" },
    { name: "an empty note", doc: "", pos: 0, refs: ["a.png"], want: "@ a.png" },
    { name: "a position beyond the end is the last line", doc: "a", pos: 99, refs: ["x.gif"],
      want: "a\n@ x.gif" },
  ];
  for (const c of cases) assert.equal(apply(c.doc, c.pos, c.refs), c.want, c.name);
  assert.equal(apply("a", 1, ["x.png"], ""), "a\nx.png", "a mapping without a media prefix");
});
