// Writes the table of primitive conversions and comparisons that
// ConversionTest checks, as an independent engine computes them: Number(),
// the ToInt32 and ToUint32 of "| 0" and ">>> 0", !!, String(), ==, === and
// the relational operators. The VM's deliberate differences from the
// language are named and handled in the test, not here: this table is the
// engine's own answer.
//
// Usage: node conversion_oracle.js OUTPUT
// Lines, fields separated by tabs:
//   v    index  value        one line per value, before any use of it
//   num  index  bits         ToNumber, as 16 hex digits of the double
//   i32  index  decimal      ToInt32
//   u32  index  decimal      ToUint32
//   bool index  0|1          ToBoolean
//   str  index  text         ToString
//   eq   i j    0|1          i == j
//   seq  i j    0|1          i === j
//   lt   i j    0|1|u        the abstract relational comparison i < j
// A value is u (undefined), n (null), b0/b1, d + 16 hex digits of a double,
// or s + the hex UTF-16 units of a string (each unit 4 digits); a text field
// is hex units too.
'use strict';
const fs = require('fs');

const buf = new DataView(new ArrayBuffer(8));
function bitsOf(x) { buf.setFloat64(0, x); return buf.getBigUint64(0).toString(16).padStart(16, '0'); }
function hexText(s) {
  let out = '';
  for (let i = 0; i < s.length; i++) out += s.charCodeAt(i).toString(16).padStart(4, '0');
  return out;
}
function encode(v) {
  if (v === undefined) return 'u';
  if (v === null) return 'n';
  if (typeof v === 'boolean') return v ? 'b1' : 'b0';
  if (typeof v === 'number') return 'd' + bitsOf(v);
  return 's' + hexText(v);
}

const numbers = [
  0, -0, NaN, Infinity, -Infinity, 1, -1, 0.5, -0.5, 1.5, -1.5, 0.1, 123.456, 1e-7,
  2 ** 28 - 1, 2 ** 28, -(2 ** 28), -(2 ** 28) - 1,
  2 ** 31 - 1, 2 ** 31, -(2 ** 31), -(2 ** 31) - 1, 2147483647.5, -2147483648.5,
  2 ** 32 - 1, 2 ** 32, 2 ** 32 + 1, 4294967295.5, -4294967297, 3000000000,
  2 ** 53, 2 ** 53 + 2, 1e20, 1e21, 2 ** 70, 1.5e300, -1e300,
];
const strings = [
  '', ' ', '\t', '\n', '  12  ', '\n12\n', '12', '-12', '0', '-0', '1', '1.0', '010', '.5', '5.', '-.5',
  '1e3', '1E3', '1e+3', '1e-3', '0x1F', '0X1f', ' 0x1F ', '0x', '0x1g', '0x100000000000000000000',
  'Infinity', '-Infinity', '+Infinity', 'infinity', 'NaN', 'abc', '12abc', '--1', '1_000',
  '4294967295', '4294967296', '2147483648', '1e21', '1.5e400', '1e-400',
  'true', 'false', 'null', 'undefined', 'a', 'b', 'ab', 'B', '10', '9', '\u00e9', '\u0100', '\u2028 7',
  // Where the VM reads numbers differently (named in the test).
  '-0x1F', '+0x1F', '\u00a012', '\ufeff12', '\u200b12', '1e', '0b11', '0o7',
];
const values = [undefined, null, true, false, ...numbers, ...strings];

const lines = [];
values.forEach((v, i) => lines.push(`v\t${i}\t${encode(v)}`));
values.forEach((v, i) => {
  lines.push(`num\t${i}\t${bitsOf(Number(v))}`);
  lines.push(`i32\t${i}\t${v | 0}`);
  lines.push(`u32\t${i}\t${v >>> 0}`);
  lines.push(`bool\t${i}\t${v ? 1 : 0}`);
  lines.push(`str\t${i}\t${hexText(String(v))}`);
});
values.forEach((a, i) => {
  values.forEach((b, j) => {
    lines.push(`eq\t${i}\t${j}\t${a == b ? 1 : 0}`);
    lines.push(`seq\t${i}\t${j}\t${a === b ? 1 : 0}`);
    // Undefined exactly when neither a < b nor a >= b holds.
    const lt = a < b ? '1' : (a >= b ? '0' : 'u');
    lines.push(`lt\t${i}\t${j}\t${lt}`);
  });
});
fs.writeFileSync(process.argv[2], lines.join('\n') + '\n');
