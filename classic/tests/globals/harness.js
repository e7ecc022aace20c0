// Runs the classic-globals sources under node, in a fresh vm context with
// recording stand-ins for the five bootstrap functions, the natives and
// addProperty, and prints a listing of what the run defined:
//   the calls of ASSetNative, ASSetNativeAccessor, ASSetPropFlags and
//   addProperty in order, each target named by its path from the global
//   object after the run; then every global and member the script assigned
//   (natives, constructors, script functions, plain objects, values; an
//   object seen before prints as the path it was first listed under).
// The movie's locals o and textRenderer are variables of the run, not
// globals, and are not listed.
//   node harness.js SOURCE...      (the sources in file-name order)
"use strict";
const fs = require("fs");
const vm = require("vm");

const calls = [];
let hideNow = false;     // set for the edge-case phase: the hiding bit takes effect
const tags = new Map();          // stand-in function -> "native(c,i)" or "constructor(c,i)"
const installed = new Set();     // "path-independent" (object, name) pairs made by the stand-ins
const installedOf = new Map();   // object -> Set of names installed by ASSetNative/Accessor

function markInstalled(target, name) {
  if (!installedOf.has(target)) installedOf.set(target, new Set());
  installedOf.get(target).add(name);
}

function num(v) {
  return Math.trunc(Number(v));
}

// Behaviour given to natives by the edge-case scripts (defineNative), keyed "c,i".
const behaviour = new Map();

function makeNative(c, i) {
  const f = function (...args) {
    const b = behaviour.get(c + "," + i);
    return b ? b.apply(this, args) : undefined;
  };
  tags.set(f, "native(" + c + "," + i + ")");
  return f;
}

function makeConstructor(c, i) {
  const f = function () {};
  tags.set(f, "constructor(" + c + "," + i + ")");
  return f;
}

// Version prefixes of a name list are kept in the listing of the call; the
// member itself is installed under the bare name.
function bareName(piece) {
  if (piece.startsWith("10")) return piece.slice(2);
  if (/^[6-9]/.test(piece)) return piece.slice(1);
  if (piece.startsWith("1")) return piece.slice(1);
  return piece;
}

const sandbox = {};
const context = vm.createContext(sandbox);
const G = vm.runInContext("this", context);
function hidden(name, value) {
  Object.defineProperty(G, name, { value, writable: true, configurable: true, enumerable: false });
}
hidden("_global", G);
hidden("ASnative", (c, i) => makeNative(num(c), num(i)));
hidden("ASconstructor", (c, i) => makeConstructor(num(c), num(i)));
hidden("enableDebugConsole", () => undefined);
for (const [name, fn] of [
  ["ASSetNative", (target, c, list, first) => {
    calls.push(["ASSetNative", target, num(c), num(first || 0), String(list)]);
    let i = num(first || 0);
    for (const piece of String(list).split(",")) {
      target[bareName(piece)] = makeNative(num(c), i++);
      markInstalled(target, bareName(piece));
    }
  }],
  ["ASSetNativeAccessor", (target, c, list, first) => {
    calls.push(["ASSetNativeAccessor", target, num(c), num(first || 0), String(list)]);
    let i = num(first || 0);
    for (const piece of String(list).split(",")) {
      const get = makeNative(num(c), i), set = makeNative(num(c), i + 1);
      i += 2;
      Object.defineProperty(target, bareName(piece), { get, set, configurable: true, enumerable: true });
      markInstalled(target, bareName(piece));
    }
  }],
  ["ASSetPropFlags", (target, names, set, clear) => {
    calls.push(["ASSetPropFlags", target, names === null ? "null" : String(names), set, clear]);
    if (hideNow && set & 1) {
      for (const name of names === null ? Object.getOwnPropertyNames(target) : String(names).split(",")) {
        const d = Object.getOwnPropertyDescriptor(target, name);
        if (d && d.configurable) Object.defineProperty(target, name, { enumerable: false });
      }
    }
  }],
]) {
  // The movie assigns these from ASnative itself; until then the run uses
  // these recording forms, and after it the recording continues through them.
  Object.defineProperty(G, name, {
    get() { return fn; }, set(v) { if (!tags.has(v)) throw new Error(name + " replaced"); },
    configurable: true, enumerable: false,
  });
}
// addProperty lives on Object.prototype once the movie binds it: record it there.
Object.defineProperty(vm.runInContext("Object.prototype", context), "addProperty", {
  set(v) {},
  get() {
    return function (name, getter, setter) {
      calls.push(["addProperty", this, name, getter, setter]);
      Object.defineProperty(this, name, { get: getter, set: setter || undefined, configurable: true });
      markInstalled(this, name);
      return true;
    };
  },
  configurable: true,
});

// Node's own toLocaleString would keep the movie's assignment from being listed.
vm.runInContext("delete Object.prototype.toLocaleString", context);

const args = process.argv.slice(2);
const split = args.indexOf("--then");
const sources = split < 0 ? args : args.slice(0, split);
const edges = split < 0 ? [] : args.slice(split + 1);

// Node's own members that the run replaces with stand-ins, for the edge-case phase.
const saved = {};
for (const name of ["Array", "String", "Number", "Boolean", "Math", "Date", "escape", "unescape",
                    "parseInt", "parseFloat", "isNaN", "isFinite"]) {
  saved[name] = vm.runInContext(name, context);
}
const savedProto = [];
for (const path of ["Object.prototype", "Function.prototype"]) {
  const obj = vm.runInContext(path, context);
  for (const name of Object.getOwnPropertyNames(obj)) {
    savedProto.push([obj, name, Object.getOwnPropertyDescriptor(obj, name)]);
  }
}

let text = "";
for (const f of sources) text += fs.readFileSync(f, "utf8") + "\n";
vm.runInContext(text, context, { filename: "globals" });

if (edges.length) {
  // The edge cases run the script members on node's own natives (strings,
  // arrays, numbers) and on natives given behaviour by the scripts.
  for (const [name, v] of Object.entries(saved)) G[name] = v;
  for (const [obj, name, d] of savedProto) {
    if (name !== "addProperty") Object.defineProperty(obj, name, d);
  }
  // The hiding bit of the flag calls made during the run, so that for..in
  // in the script members sees what it will see in the player.
  for (const c of calls) {
    if (c[0] !== "ASSetPropFlags" || !(c[3] & 1) || Object(c[1]) !== c[1]) continue;
    const names = c[2] === "null" ? Object.getOwnPropertyNames(c[1]) : c[2].split(",");
    for (const name of names) {
      const d = Object.getOwnPropertyDescriptor(c[1], name);
      if (d && d.configurable) Object.defineProperty(c[1], name, { enumerable: false });
    }
  }
  hideNow = true;
  const out = [];
  hidden("print", (v) => out.push(String(v)));
  hidden("defineNative", (c, i, fn) => behaviour.set(c + "," + i, fn));
  hidden("_root", { getSWFVersion: () => 9 });
  for (const f of edges) vm.runInContext(fs.readFileSync(f, "utf8"), context, { filename: f });
  process.stdout.write(out.join("\n") + "\n");
  process.exit(0);
}

const lines_later = [];
// Paths: depth-first from the global object, in insertion order.
const paths = new Map([[G, "_global"]]);
for (const name of ["Object", "Function"]) {
  const ctor = vm.runInContext(name, context);
  paths.set(ctor, "_global." + name);
  // Their members that the movie assigns (their prototypes' too) are listed under them.
  lines_later.push([ctor, "_global." + name]);
}
const lines = [];

function describe(v) {
  if (typeof v === "function") return tags.get(v) || "script";
  if (v === null) return "null";
  if (typeof v === "object") return "object";
  if (typeof v === "string") return JSON.stringify(v);
  if (Object.is(v, -Infinity)) return "-Infinity";
  return String(v);
}
function walk(obj, path) {
  const skip = installedOf.get(obj) || new Set();
  for (const name of Object.getOwnPropertyNames(obj)) {
    if (skip.has(name)) {
      // Natives the stand-ins installed are listed by their calls; an alias
      // of one prints its path.
      const d = Object.getOwnPropertyDescriptor(obj, name);
      if (d.value && !paths.has(d.value)) paths.set(d.value, path + "." + name);
      continue;
    }
    // Node's own built-ins and the bootstrap's names are not enumerable: not the movie's.
    if (obj === G && (!Object.getOwnPropertyDescriptor(G, name).enumerable || name === "o" || name === "textRenderer")) {
      continue;
    }
    const d = Object.getOwnPropertyDescriptor(obj, name);
    if (d.get || d.set) continue;
    // Node's own members are not enumerable; every member the movie assigns is.
    if (!d.enumerable && name !== "prototype") continue;
    const v = d.value;
    // A function's own first prototype is walked without a line of its own;
    // a replaced one is listed.
    if (name === "prototype" && v && Object.prototype.hasOwnProperty.call(v, "constructor") && v.constructor === obj) {
      paths.set(v, path + "." + name);
      walk(v, path + "." + name);
      continue;
    }
    if ((typeof v === "object" && v !== null) || typeof v === "function") {
      if (name === "constructor") continue;
      if (paths.has(v)) {
        lines.push(path + "." + name + " = " + paths.get(v));
        continue;
      }
      paths.set(v, path + "." + name);
      lines.push(path + "." + name + " = " + describe(v));
      walk(v, path + "." + name);
    } else {
      lines.push(path + "." + name + " = " + describe(v));
    }
  }
}
walk(G, "_global");
for (const [obj, path] of lines_later) walk(obj, path);
function where(target) {
  return paths.get(target) || "?";
}
const out = [];
for (const c of calls) {
  if (c[0] === "ASSetPropFlags") {
    out.push([c[0], where(c[1]), c[2], c[3]].concat(c[4] === undefined ? [] : [c[4]]).join(" "));
  } else if (c[0] === "addProperty") {
    out.push([c[0], where(c[1]), c[2], describe(c[3]), describe(c[4])].join(" "));
  } else {
    out.push([c[0], where(c[1]), c[2], c[3], c[4]].join(" "));
  }
}
process.stdout.write(out.concat(lines).map((l) => l.replace(/^_global\./, "").replace(/ _global\./g, " ")).join("\n") + "\n");
