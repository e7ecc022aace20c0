// The harness prelude of `classicc.py node`: runs classic test programs under
// node, printing trace lines as the classic interpreter will. The programs
// stay inside the subset where classic and ES5 agree:
// - no `typeof null` (classic gives "null"), no `<=`/`>=` with NaN operands;
// - no undefined converted to text or number (its rule depends on the version);
// - no two names differing only in case (classic below SWF 7 ignores case);
// - `arguments` not written through parameters, or parameters through it;
// - for-in names printed sorted (classic visits in reverse of insertion);
// - arguments evaluated without side effects on each other (classic code
//   evaluates call arguments last first);
// - numbers that print with at most 15 significant digits (checked below).
function __text(v) {
  if (typeof v === "number") {
    if (isFinite(v) && Number(v.toPrecision(15)) !== v) {
      throw new Error("number " + v + " needs more than 15 significant digits");
    }
  }
  return String(v);
}
function trace(v) {
  process.stdout.write(__text(v) + "\n");
}
function int(v) {
  return Number(v) < 0 ? Math.ceil(Number(v)) : Math.floor(Number(v));
}
function __extends(sub, sup) {
  sub.prototype = Object.create(sup.prototype);
  sub.prototype.constructor = sub;
  sub.prototype.__constructor__ = sup;
}
function __implements() {}
function __cast(type, value) {
  return value instanceof type ? value : null;
}
