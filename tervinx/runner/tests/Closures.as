package {
}
// Function expressions and nested functions keep the scopes they were made
// in; each call of the outer function gets its own activation.
function makeCounter(start:int):Function {
    var n:int = start;
    return function():int {
        n++;
        return n;
    };
}
var c1:Function = makeCounter(10);
var c2:Function = makeCounter(100);
c1();
print(c1(), c2(), c1());
var add:Function = function(a:int, b:int):int { return a + b; };
print(add(2, 3));
function fib(n:int):int {
    return n < 2 ? n : fib(n - 1) + fib(n - 2);
}
print(fib(15));
var fns:Array = [];
for (var i:int = 0; i < 3; i++)
    fns.push(function():int { return 42; });
print(fns.length, fns[2]());
function thrower():void {
    throw new TypeError("from a function");
}
try {
    thrower();
} catch (e:TypeError) {
    print("caught", e.message);
} catch (e:Error) {
    print("wrong handler");
}
