package {
}
// Classes: constructors, instance and static members, accessors,
// inheritance with super calls, interfaces, is/as, errors of subclasses.
interface Shape {
    function area():Number;
    function get name():String;
}
class Rect implements Shape {
    protected var w:Number;
    protected var h:Number;
    public static var made:int = 0;
    public function Rect(w:Number, h:Number) {
        this.w = w;
        this.h = h;
        made++;
    }
    public function area():Number {
        return w * h;
    }
    public function get name():String {
        return "rect";
    }
    public function get width():Number {
        return w;
    }
    public function set width(v:Number):void {
        w = v < 0 ? 0 : v;
    }
    public static function unit():Rect {
        return new Rect(1, 1);
    }
}
class Square extends Rect {
    public function Square(side:Number) {
        super(side, side);
    }
    override public function get name():String {
        return "square of " + super.name;
    }
    override public function area():Number {
        return super.area() + 0;
    }
}
class Oops extends Error {
    public var extra:int;
    public function Oops(message:String, extra:int) {
        super(message, 42);
        this.extra = extra;
    }
}
var shapes:Array = [new Rect(2, 3), new Square(4), Rect.unit()];
for each (var s:Shape in shapes)
    print(s.name, s.area());
print("made", Rect.made);
var r:Rect = shapes[0];
r.width = -5;
print("width", r.width, r.area());
r.width = 10;
print("width", r.width, r.area());
print(shapes[1] is Square, shapes[1] is Shape, shapes[0] is Square, (shapes[0] as Square) == null);
try {
    throw new Oops("custom", 7);
} catch (e:Oops) {
    print("caught", e.message, e.errorID, e.extra, e is Error);
}
