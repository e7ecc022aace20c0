package
{
    [Native(cls="NumberClass", instance="double", methods="auto", construct="override")]
    public final class Number
    {
        public static const NaN:Number = 0 / 0;
        public static const NEGATIVE_INFINITY:Number = -1 / 0;
        public static const POSITIVE_INFINITY:Number = 1 / 0;
        public static const MIN_VALUE:Number = _minValue();
        public static const MAX_VALUE:Number = 1.79769313486231e+308;
        public static const length:int = 1;

        // Conversion modes of _convert.
        internal static const DTOSTR_FIXED:int = 1;
        internal static const DTOSTR_PRECISION:int = 2;
        internal static const DTOSTR_EXPONENTIAL:int = 3;

        public native static function _numberToString(n:Number, radix:int):String;
        public native static function _convert(n:Number, precision:int, mode:int):String;
        public native static function _minValue():Number;

        public function Number(value:* = 0)
        {
        }

        internal static function checkRadix(radix:*):int
        {
            var r:int = radix === undefined ? 10 : int(radix);
            if (r < 2 || r > 36)
                throw new RangeError(Error.getErrorMessage(1003), 1003);
            return r;
        }

        internal static function checkDigits(digits:*, low:int, high:int):int
        {
            var d:int = int(digits);
            if (d < low || d > high)
                throw new RangeError(Error.getErrorMessage(1002), 1002);
            return d;
        }

        internal static function thisNumber(o:*):Number
        {
            if (o is Number)
                return Number(o);
            throw new TypeError(Error.getErrorMessage(1004), 1004);
        }

        public function toString(radix:* = 10):String
        {
            return _numberToString(Number(this), checkRadix(radix));
        }

        public function valueOf():Number
        {
            return Number(this);
        }

        public function toFixed(fractionDigits:* = 0):String
        {
            return _convert(Number(this), checkDigits(fractionDigits, 0, 20), DTOSTR_FIXED);
        }

        public function toExponential(fractionDigits:* = 0):String
        {
            return _convert(Number(this), checkDigits(fractionDigits, 0, 20), DTOSTR_EXPONENTIAL);
        }

        public function toPrecision(precision:* = 0):String
        {
            if (precision === undefined)
                return toString();
            return _convert(Number(this), checkDigits(precision, 1, 21), DTOSTR_PRECISION);
        }

        Number.prototype.toLocaleString = Number.prototype.toString = function(radix:* = 10):String
        {
            return _numberToString(thisNumber(this), checkRadix(radix));
        };
        Number.prototype.valueOf = function():Number
        {
            return thisNumber(this);
        };
        Number.prototype.toFixed = function(fractionDigits:* = 0):String
        {
            return _convert(thisNumber(this), checkDigits(fractionDigits, 0, 20), DTOSTR_FIXED);
        };
        Number.prototype.toExponential = function(fractionDigits:* = 0):String
        {
            return _convert(thisNumber(this), checkDigits(fractionDigits, 0, 20), DTOSTR_EXPONENTIAL);
        };
        Number.prototype.toPrecision = function(precision:* = 0):String
        {
            var n:Number = thisNumber(this);
            if (precision === undefined)
                return _numberToString(n, 10);
            return _convert(n, checkDigits(precision, 1, 21), DTOSTR_PRECISION);
        };
        Object._dontEnumPrototype(Number.prototype);
    }

    [Native(cls="IntClass", instance="int32_t", methods="auto", construct="override")]
    public final class int
    {
        public static const MIN_VALUE:int = -0x80000000;
        public static const MAX_VALUE:int = 0x7fffffff;
        public static const length:int = 1;

        public function int(value:* = 0)
        {
        }

        public function toString(radix:* = 10):String
        {
            return Number(this).toString(radix);
        }

        public function valueOf():int
        {
            return int(this);
        }

        int.prototype.toLocaleString = int.prototype.toString = function(radix:* = 10):String
        {
            return Number._numberToString(Number.thisNumber(this), Number.checkRadix(radix));
        };
        int.prototype.valueOf = function():*
        {
            return Number.thisNumber(this);
        };
        Object._dontEnumPrototype(int.prototype);
    }

    [Native(cls="UIntClass", instance="uint32_t", methods="auto", construct="override")]
    public final class uint
    {
        public static const MIN_VALUE:uint = 0;
        public static const MAX_VALUE:uint = 0xffffffff;
        public static const length:int = 1;

        public function uint(value:* = 0)
        {
        }

        public function toString(radix:* = 10):String
        {
            return Number(this).toString(radix);
        }

        public function valueOf():uint
        {
            return uint(this);
        }

        uint.prototype.toLocaleString = uint.prototype.toString = function(radix:* = 10):String
        {
            return Number._numberToString(Number.thisNumber(this), Number.checkRadix(radix));
        };
        uint.prototype.valueOf = function():*
        {
            return Number.thisNumber(this);
        };
        Object._dontEnumPrototype(uint.prototype);
    }
}
