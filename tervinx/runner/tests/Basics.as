package {
}
// Top-level code: locals, loops, arithmetic, strings, objects, exceptions.
var sum:int = 0;
for (var i:int = 0; i < 10; i++)
    sum += i;
print("sum", sum);
var n:Number = 1.5;
print(n * 4, 7 / 2, 7 % 3, -n);
var big:int = 2147483647;
big++;
print("int wraps", big);
var u:uint = 0;
u--;
print("uint wraps", u);
var s:String = "a";
for (var k:int = 0; k < 3; k++)
    s += k;
print(s, s.length);
var o:Object = {a: 1, b: "two"};
print(o.a, o.b);
switch (sum) {
case 44: print("no"); break;
case 45: print("case 45"); break;
default: print("default");
}
try {
    throw new Error("boom", 7);
} catch (e:Error) {
    print("caught", e.message, e.errorID);
} finally {
    print("finally");
}
trace("traced", true, null, undefined);
