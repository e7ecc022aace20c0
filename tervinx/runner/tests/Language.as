package {
}
// with, namespaces, switch on strings, typeof, in, nested try/finally,
// labeled loops, conditional and logical operators.
var o:Object = {a: 1, b: 2};
with (o) {
    print("with", a + b);
}
namespace loud = "http://example.org/loud";
class Speaker {
    loud function say():String { return "HELLO"; }
    public function say():String { return "hello"; }
}
var sp:Speaker = new Speaker();
print(sp.say(), sp.loud::say());
function kind(x:*):String {
    switch (typeof x) {
    case "number": return "n";
    case "string": return "s";
    case "object": return x == null ? "null" : "o";
    default: return "?";
    }
}
print(kind(1), kind("x"), kind(null), kind({}), kind(undefined));
print("a" in o, "z" in o);
var log:String = "";
function nested():int {
    try {
        try {
            throw new RangeError("inner");
        } finally {
            log += "f1;";
        }
    } catch (e:RangeError) {
        log += "c:" + e.message + ";";
        return 1;
    } finally {
        log += "f2;";
    }
    return 0;
}
print(nested(), log);
var found:int = -1;
outer: for (var i:int = 0; i < 5; i++) {
    for (var j:int = 0; j < 5; j++) {
        if (i * j == 6) {
            found = i * 10 + j;
            break outer;
        }
    }
}
print("found", found);
var n:* = null;
print(n || "default", 0 && "never", 3 > 2 ? "yes" : "no");
var u:uint = 3;
var k:int = -3;
var ten:* = "10";
print(u / 2, k >> 1, k >>> 28, ~k, 7 ^ 2, ten - 4, ten + 4);
