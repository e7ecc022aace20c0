package {
}
// Function values: call and apply with their receivers, length, new on a
// function and its prototype, and what a constructor's result replaces.
var who:Function = function(greeting:String = "hi", punct:String = "!"):String {
    return greeting + " " + this.name + punct;
};
var bob:Object = {name: "bob"};
print(who.call(bob), who.call(bob, "hello"), who.apply(bob, ["hey", "?"]), who.apply(bob));
print("length", who.length);
try {
    who.apply(bob, 5);
} catch (e:TypeError) {
    print("apply", e.errorID);
}
var Point:Function = function(x:int, y:int):void {
    this.x = x;
    this.y = y;
};
Point.prototype.kind = "point";
var p:Object = new Point(3, 4);
print(p.x, p.y, p.kind);
var Same:Function = function():Object { return bob; };
var Five:Function = function():int { return 5; };
print(new Same() == bob, new Five() is Number);
var globalName:String = "the global";
var plain:Function = function():String { return typeof this; };
print(plain(), plain.call(null));
