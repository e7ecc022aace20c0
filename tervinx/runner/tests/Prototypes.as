package {
}
// The builtin classes' prototype members, installed by the library's class
// initializers: Object's and Array's methods, and text of values.
var o:Object = {x: 1};
print(o, o.hasOwnProperty("x"), o.hasOwnProperty("y"), o.propertyIsEnumerable("x"));
print(Object.prototype.isPrototypeOf(o), typeof o.toString);
var a:Array = [1, 2, 3];
print(a, a.join("-"), a.length);
a.push([4, 5]);
print(a, a.toString());
print(Number.MIN_VALUE > 0, Number.MAX_VALUE > 1e308);
var f:Function = function():void {};
print(typeof f, f.length);
