// Writes the table of expected number texts and parse results that
// NumberOracleTest checks, as an independent engine computes them: its
// Number.prototype methods, parseInt, parseFloat, Number(), and BigInt for
// exact digits. Where the VM deliberately differs from the language, the
// transformation is made here and named (the test names it again).
//
// Usage: node number_oracle.js OUTPUT
// Each line: kind, input, argument, expected, separated by tabs. Doubles are
// written as 16 hex digits of their bits, texts as hex UTF-16 units.
'use strict';
const fs = require('fs');

// A fixed generator, so that every build checks the same table.
let seed = 0x9E3779B9n;
function rand32() {
  seed = (seed * 6364136223846793005n + 1442695040888963407n) & 0xFFFFFFFFFFFFFFFFn;
  return Number(seed >> 32n);
}
const randInt = (n) => rand32() % n;

const buf = new DataView(new ArrayBuffer(8));
function bitsOf(x) { buf.setFloat64(0, x); return buf.getBigUint64(0).toString(16).padStart(16, '0'); }
function fromBits(hi, lo) { buf.setUint32(0, hi); buf.setUint32(4, lo); return buf.getFloat64(0); }
function hexText(s) {
  let out = '';
  for (let i = 0; i < s.length; i++) out += s.charCodeAt(i).toString(16).padStart(4, '0');
  return out;
}

// Exact decimal digits and exponent of a positive finite double:
// x = 0.d1d2d3... * 10^point.
function exactDigits(x) {
  buf.setFloat64(0, x);
  const bits = buf.getBigUint64(0);
  const biased = Number((bits >> 52n) & 0x7FFn);
  let m = bits & 0xFFFFFFFFFFFFFn;
  let q;
  if (biased === 0) q = -1074; else { m |= 1n << 52n; q = biased - 1075; }
  let digits, point;
  if (q >= 0) {
    digits = (m << BigInt(q)).toString();
    point = digits.length;
  } else {
    digits = (m * 5n ** BigInt(-q)).toString(); // x = digits * 10^q
    point = digits.length + q;
  }
  digits = digits.replace(/0+$/, '');
  return { digits, point };
}

function randomDouble() {
  for (;;) {
    const x = randomDoubleOnce();
    if (Number.isFinite(x)) return x;
  }
}

function randomDoubleOnce() {
  switch (randInt(6)) {
    case 0: { // any finite bit pattern
      for (;;) {
        const x = fromBits(rand32(), rand32());
        if (Number.isFinite(x) && x !== 0) return x;
      }
    }
    case 1: return (rand32() % 2000001 - 1000000) / 10 ** randInt(8); // short decimals
    case 2: return (rand32() + 0.5) * (randInt(2) ? 1 : -1) / 10 ** randInt(4); // ties for rounding
    case 3: return rand32() * 2 ** randInt(40); // large integers
    case 4: return 10 ** (randInt(60) - 30) * (1 + randInt(9)); // near powers of ten
    default: return Math.fround(fromBits(rand32(), rand32()) || 1); // floats: short in binary
  }
}

const lines = [];
function emit(kind, input, arg, expected) { lines.push(`${kind}\t${input}\t${arg}\t${expected}`); }

// Shortest form. The VM cuts the digits after 15 in the exponential layout
// (exponent above 20), and prints subnormals with 53-bit margins (those are
// left out here and tested by round trip).
function shortestExpected(x) {
  let s = String(x);
  // An exact tie between two shortest digit strings: the language takes the
  // even one, the VM the upper one.
  const shortest = s.replace(/^-/, '').replace(/e.*$/, '').replace('.', '').replace(/^0+/, '');
  if (exactDigits(Math.abs(x)).digits === shortest + '5') s = bumpLastDigit(s);
  const m = /^(-?)(\d)(?:\.(\d+))?e\+(\d+)$/.exec(s);
  if (!m) return s;
  const digits = (m[2] + (m[3] || '')).slice(0, 15);
  return `${m[1]}${digits[0]}${digits.length > 1 ? '.' + digits.slice(1) : ''}e+${m[4]}`;
}

function bumpLastDigit(s) {
  const e = s.search(/e|$/);
  return s.slice(0, e - 1) + String(Number(s[e - 1]) + 1) + s.slice(e);
}

// toFixed: at 1e21 and above the language falls back to ToString; the VM
// writes every integer digit and the fraction zeros.
function fixedExpected(x, p) {
  if (Math.abs(x) < 1e21) return x.toFixed(p);
  return BigInt(x).toString() + (p > 0 ? '.' + '0'.repeat(p) : '');
}

// The digits the VM's generator yields in the modes with a precision P: the
// shortest decimal within (half a unit in the last place) / 10^P of x,
// the nearer one on a choice, halves going up. x positive.
function generatorDigits(x, P) {
  buf.setFloat64(0, x);
  const bits = buf.getBigUint64(0);
  const biased = Number((bits >> 52n) & 0x7FFn);
  let f = bits & 0xFFFFFFFFFFFFFn;
  let q;
  if (biased === 0) q = -1074; else { f |= 1n << 52n; q = biased - 1075; }
  while (f < 1n << 52n) { f <<= 1n; q--; } // 53 bits, as the generator sees it
  const bottom = f === 1n << 52n;
  const X = exactDigits(x).point - 1;
  const lgA = q < 2 ? 2 - q : 0;
  for (let n = 1; n <= 60; n++) {
    const t = X + 1 - n;
    const extra = t < 0 ? -t : 0;
    const value = (f << BigInt(q + lgA)) * 10n ** BigInt(P + extra);
    const mPlus = (1n << BigInt(q - 1 + lgA)) * 10n ** BigInt(extra);
    const mMinus = bottom ? mPlus / 2n : mPlus;
    const unit = 10n ** BigInt(t + P + extra) << BigInt(lgA);
    let D = value / unit;
    if (2n * (value - D * unit) >= unit) D++;
    const c = D * unit;
    if (c >= value - mMinus && c <= value + mPlus) {
      const digits = D.toString();
      return { digits: digits.replace(/0+$/, '') || '0', exponent: X + (digits.length > n ? 1 : 0) };
    }
  }
  const e = exactDigits(x);
  return { digits: e.digits, exponent: X };
}

// toExponential: the VM cuts the generator's digits after P + 1 (no rounding
// pass); those are the exact digits unless a shorter decimal lies within
// the margin (always so at P = 0, where the margin is the shortest form's).
function exponentialExpected(x, p) {
  if (x === 0) return (0).toExponential(p);
  const sign = x < 0 ? '-' : '';
  const g = generatorDigits(Math.abs(x), p);
  const d = g.digits.padEnd(p + 1, '0').slice(0, p + 1);
  const e = g.exponent;
  return `${sign}${d[0]}${p > 0 ? '.' + d.slice(1) : ''}e${e >= 0 ? '+' : ''}${e}`;
}

// toPrecision: the VM lays the digits out by the exponent X of the unrounded
// value. Below 1 it never uses the exponential form, and a rounding carry in
// the plain layouts adds a digit (99.9 at 2 gives 100, 9.99 gives 10.0).
function precisionExpected(x, p) {
  const s = x.toPrecision(p);
  if (x === 0) return s;
  const sign = x < 0 ? '-' : '';
  const { digits: exact, point } = exactDigits(Math.abs(x));
  const X = point - 1;
  const D = s.replace(/^-/, '').replace(/e.*$/, '').replace('.', '').replace(/^0+/, '');
  const carry = exact.slice(0, p) === '9'.repeat(p) && (exact[p] || '0') >= '5';
  if (X >= p) return s; // exponential on both sides, carry included
  if (!carry) {
    if (X >= -6) return s;
    return `${sign}0.${'0'.repeat(-X - 1)}${D}`;
  }
  // A carry out of the digits: p + 1 digits "1000...".
  const digits = '1' + '0'.repeat(p);
  if (X >= 0) {
    const intLen = X + 2;
    return sign + digits.slice(0, intLen) + (intLen < digits.length ? '.' + digits.slice(intLen) : '');
  }
  if (X === -1) return `${sign}1.${'0'.repeat(p)}`;
  return `${sign}0.${'0'.repeat(-X - 2)}${digits}`;
}

const doubles = [];
for (let i = 0; i < 4000; i++) doubles.push(randomDouble());

for (const x of doubles) {
  const ax = Math.abs(x);
  const subnormal = ax < 2.2250738585072014e-308;
  if (!subnormal) emit('S', bitsOf(x), 0, shortestExpected(x));
  const radix = 2 + randInt(35);
  emit('R', bitsOf(x), radix, BigInt(Math.trunc(x)).toString(radix));
  // toFixed beyond 2^53, where a unit in the last place is above 1: the VM
  // writes the digits that identify the double, then zeros ('f': checked by
  // length and round trip only).
  const pf = randInt(21);
  emit(ax < 2 ** 53 ? 'F' : 'f', bitsOf(x), pf, fixedExpected(x, pf));
  const pe = randInt(21);
  emit('E', bitsOf(x), pe, exponentialExpected(x, pe));
  const pp = 1 + randInt(21);
  emit('P', bitsOf(x), pp, precisionExpected(x, pp));
}

// Integers print through the integer path.
for (let i = 0; i < 300; i++) {
  const v = (rand32() | 0) >> randInt(31);
  emit('S', bitsOf(v), 0, String(v));
}

// parseFloat and Number() of decimal texts of every length and exponent.
function randomDecimalText() {
  let s = '';
  const intDigits = randInt(25);
  for (let i = 0; i < intDigits; i++) s += String(randInt(10));
  if (randInt(2) || intDigits === 0) {
    s += '.';
    const frac = 1 + randInt(randInt(4) === 0 ? 800 : 25);
    for (let i = 0; i < frac; i++) s += String(randInt(10));
  }
  if (randInt(2)) s += (randInt(2) ? 'e' : 'E') + ['', '+', '-'][randInt(3)] + String(randInt(700) - 20);
  if (randInt(4) === 0) s = '-' + s;
  return s;
}
for (let i = 0; i < 3000; i++) {
  const t = randomDecimalText();
  emit('D', hexText('  ' + t + (randInt(2) ? 'xyz' : '')), 0, bitsOf(parseFloat('  ' + t + 'xyz')));
  const padded = (randInt(2) ? ' \t' : '') + t + (randInt(2) ? '\n ' : '');
  emit('N', hexText(padded), 0, bitsOf(Number(padded)));
}
// Values near the halfway points of doubles, written with many digits.
for (let i = 0; i < 600; i++) {
  const x = Math.abs(randomDouble());
  const { digits, point } = exactDigits(x);
  let t = digits.padEnd(20, '0');
  const k = 17 + randInt(3);
  t = t.slice(0, k) + '5' + '0'.repeat(randInt(5)) + (randInt(2) ? '1' : '');
  const text = `0.${t}e${point}`;
  emit('N', hexText(text), 0, bitsOf(Number(text)));
}

// parseInt in every radix: exact in both for radices 2, 4, 8, 10, 16, 32 at
// any length, and for the others while the value stays below 2^53.
const digitChars = '0123456789abcdefghijklmnopqrstuvwxyz';
for (let i = 0; i < 2500; i++) {
  const radix = 2 + randInt(35);
  const exact = [2, 4, 8, 10, 16, 32].includes(radix);
  const maxLen = exact ? 1 + randInt(randInt(3) === 0 ? 400 : 40) : Math.floor(53 / Math.log2(radix));
  let t = '';
  const len = 1 + randInt(maxLen);
  for (let j = 0; j < len; j++) {
    const c = digitChars[randInt(radix)];
    t += randInt(3) === 0 ? c.toUpperCase() : c;
  }
  const text = (randInt(3) === 0 ? ' -' : ' ') + t + (randInt(2) ? '!px' : '');
  emit('I', hexText(text), radix, bitsOf(parseInt(text, radix)));
  if (radix === 16 && randInt(2)) {
    emit('I', hexText('0x' + t), 0, bitsOf(parseInt('0x' + t)));
    emit('N', hexText('0x' + t), 0, bitsOf(Number('0x' + t)));
  }
}

fs.writeFileSync(process.argv[2], lines.join('\n') + '\n');
