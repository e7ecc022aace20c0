package {
}
// Arrays: literals, index access, length, holes, push, pop, unshift, for-in,
// sparse arrays, rest and arguments parameters.
var a:Array = [1, "two", 3.5];
print(a.length, a[0], a[1], a[2], a[3]);
a[5] = "six";
print(a.length, a[4], a[5]);
a.length = 2;
print(a.length, a[2]);
print(a.push(7, 8), a[3], a.pop(), a.length);
print(a.unshift("zero"), a[0], a[1]);
var keys:String = "";
for (var k:String in a)
    keys += k + ";";
print(keys);
var sum:Number = 0;
for each (var v:* in [10, 20, 30])
    sum += v;
print(sum);
var sparse:Array = [];
sparse[1000000] = "far";
sparse[3] = "near";
print(sparse.length, sparse[3], sparse[1000000], sparse[999999]);
delete sparse[3];
print(sparse[3], sparse.length);
var b:Array = new Array(3);
print(b.length, b[0]);
var c:Array = new Array(4, 5);
print(c.length, c[1]);
function restOf(first:int, ...rest):String {
    return first + ":" + rest.length + ":" + rest[0] + ":" + rest[1];
}
print(restOf(1), restOf(1, "x", "y"));
function count(x:* = 0, y:* = 0):String {
    return arguments.length + ":" + arguments[0];
}
print(count(), count("p"), count("p", "q"));
var grid:Array = [[1, 2], [3, 4]];
print(grid[1][0] + grid[0][1]);
// The length never passes 2^32 - 1: growing beyond it is a RangeError and
// leaves the array as it was.
var huge:Array = [];
huge.length = 4294967295;
try {
    huge.unshift("first");
} catch (e:RangeError) {
    print("unshift", e.errorID, huge.length);
}
try {
    huge.push("last");
} catch (e:RangeError) {
    print("push", e.errorID, huge.length);
}
var top:Array = [];
top[4294967295] = "not an index";
print(top.length, top[4294967295]);
