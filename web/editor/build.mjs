// Bundles the editor page into the folder given as the first argument: editor.html and
// editor.js (one script, no imports left).
import { build } from "esbuild";
import { copyFileSync, mkdirSync } from "node:fs";
import { dirname, join } from "node:path";
import { fileURLToPath } from "node:url";

const here = dirname(fileURLToPath(import.meta.url));
const out = process.argv[2];
if (!out) {
  console.error("usage: node build.mjs <output folder>");
  process.exit(2);
}
mkdirSync(out, { recursive: true });
await build({
  entryPoints: [join(here, "src/editor.js")],
  bundle: true,
  format: "iife",
  target: "es2020",
  minify: true,
  outfile: join(out, "editor.js"),
  logLevel: "warning",
});
copyFileSync(join(here, "src/editor.html"), join(out, "editor.html"));
