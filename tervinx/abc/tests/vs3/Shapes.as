package
{
    // Classes, an interface, overrides with matching signatures, accessors,
    // typed slots, constants with default values and vectors: the traits the
    // reader must declare and resolve from a real compiler's block.
    public class Shapes
    {
        public static const UNIT:Number = 1.5;
        public static var made:int = 0;
        public var all:Vector.<IShape> = new Vector.<IShape>();
        public var sizes:Vector.<int>;

        public function Shapes()
        {
            all.push(new Square(2));
            all.push(new Shape(3));
            made = all.length;
        }

        public function total(scale:Number = 1, ...rest):Number
        {
            var sum:Number = 0;
            for each (var s:IShape in all)
                sum += s.area() * scale;
            return sum;
        }
    }
}

interface IShape
{
    function area():Number;
    function get name():String;
}

class Shape implements IShape
{
    protected var sides:int;
    internal var label:String = "shape";

    public function Shape(n:int = 0)
    {
        sides = n;
    }

    public function area():Number
    {
        return 0;
    }

    public function get name():String
    {
        return label;
    }

    public function scaled(by:Number, flag:Boolean = false):Shape
    {
        return this;
    }
}

final class Square extends Shape
{
    private var side:Number;

    public function Square(s:Number)
    {
        super(4);
        side = s;
    }

    override public function area():Number
    {
        return side * side;
    }

    override public function get name():String
    {
        return "square";
    }

    public function get length():Number
    {
        return side;
    }

    public function set length(v:Number):void
    {
        side = v;
    }
}
