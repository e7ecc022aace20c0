package
{
    [Native(cls="MathClass", instance="double", methods="auto", construct="override")]
    public final class Math
    {
        public static const E:Number = 2.718281828459045;
        public static const LN10:Number = 2.302585092994046;
        public static const LN2:Number = 0.6931471805599453;
        public static const LOG10E:Number = 0.4342944819032518;
        public static const LOG2E:Number = 1.442695040888963387;
        public static const PI:Number = 3.141592653589793;
        public static const SQRT1_2:Number = 0.7071067811865476;
        public static const SQRT2:Number = 1.4142135623730951;

        public native static function _min(x:Number, y:Number):Number;
        public native static function _max(x:Number, y:Number):Number;
        public native static function abs(x:Number):Number;
        public native static function acos(x:Number):Number;
        public native static function asin(x:Number):Number;
        public native static function atan(x:Number):Number;
        public native static function ceil(x:Number):Number;
        public native static function cos(x:Number):Number;
        public native static function exp(x:Number):Number;
        public native static function floor(x:Number):Number;
        public native static function log(x:Number):Number;
        public native static function round(x:Number):Number;
        public native static function sin(x:Number):Number;
        public native static function sqrt(x:Number):Number;
        public native static function tan(x:Number):Number;
        public native static function atan2(y:Number, x:Number):Number;
        public native static function pow(x:Number, y:Number):Number;
        public native static function max(x:Number = -1 / 0, y:Number = -1 / 0, ...rest):Number;
        public native static function min(x:Number = 1 / 0, y:Number = 1 / 0, ...rest):Number;
        public native static function random():Number;
    }
}
