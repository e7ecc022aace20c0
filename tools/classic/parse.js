// Reads one classic source on standard input and prints its ES5 syntax tree
// as JSON (with line and column), or "file:line:col: message" and status 1.
// The machine's Node.js may not be Debian's build, whose module search path
// holds Debian's Node.js module folder: acorn is loaded from there first.
"use strict";
const path = require("path");
let acorn;
for (const dir of ["/usr/share/nodejs", "/usr/lib/nodejs"]) {
  try {
    acorn = require(path.join(dir, "acorn"));
    break;
  } catch (e) {
    // try the next folder, then the ordinary search path
  }
}
if (!acorn) acorn = require("acorn");

const file = process.argv[2] || "<stdin>";
const chunks = [];
process.stdin.on("data", (c) => chunks.push(c));
process.stdin.on("end", () => {
  const text = Buffer.concat(chunks).toString("utf8");
  let tree;
  try {
    tree = acorn.parse(text, { ecmaVersion: 5, locations: true, sourceType: "script" });
  } catch (e) {
    const loc = e.loc || { line: 0, column: 0 };
    process.stderr.write(`${file}:${loc.line}:${loc.column + 1}: ${e.message.replace(/ \(\d+:\d+\)$/, "")}\n`);
    process.exit(1);
  }
  process.stdout.write(JSON.stringify(tree, (k, v) => {
    if ((k === "start" || k === "end") && typeof v === "number") return undefined;
    if (v instanceof RegExp) return null;   // the node's "regex" field says it was one
    return v;
  }));
});
