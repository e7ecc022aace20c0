package
{
    [Native(cls="StringClass", instance="String", methods="auto", construct="override")]
    public final class String
    {
        public static const length:int = 1;

        public native static function fromCharCode(...charcodes):String;
        public native static function _match(s:String, pattern:*):Array;
        public native static function _replace(s:String, pattern:*, replacement:*):String;
        public native static function _search(s:String, pattern:*):int;
        public native static function _split(s:String, delimiter:*, limit:uint):Array;

        public native function get length():int;

        public native function _indexOf(s:String, i:int = 0):int;
        public native function indexOf(s:String = "undefined", i:Number = 0):int;
        public native function _lastIndexOf(s:String, i:int = 0x7fffffff):int;
        public native function lastIndexOf(s:String = "undefined", i:Number = 0x7fffffff):int;
        public native function charAt(i:Number = 0):String;
        public native function charCodeAt(i:Number = 0):Number;
        public native function localeCompare(other:* = void 0):int;
        public native function _slice(start:int = 0, end:int = 0x7fffffff):String;
        public native function slice(start:Number = 0, end:Number = 0x7fffffff):String;
        public native function _substring(start:int = 0, end:int = 0x7fffffff):String;
        public native function substring(start:Number = 0, end:Number = 0x7fffffff):String;
        public native function _substr(start:int = 0, length:int = 0x7fffffff):String;
        public native function substr(start:Number = 0, length:Number = 0x7fffffff):String;
        public native function toLowerCase():String;
        public native function toUpperCase():String;

        public function String(value:* = "")
        {
        }

        public function concat(...args):String
        {
            var s:String = this;
            for (var i:uint = 0, n:uint = args.length; i < n; i++)
                s = s + String(args[i]);
            return s;
        }

        public function match(pattern:* = void 0):Array
        {
            return _match(this, pattern);
        }

        public function replace(pattern:* = void 0, replacement:* = void 0):String
        {
            return _replace(this, pattern, replacement);
        }

        public function search(pattern:* = void 0):int
        {
            return _search(this, pattern);
        }

        public function split(delimiter:* = void 0, limit:* = 0xffffffff):Array
        {
            return _split(this, delimiter, limit === undefined ? 0xffffffff : uint(limit));
        }

        public function toLocaleLowerCase():String
        {
            return toLowerCase();
        }

        public function toLocaleUpperCase():String
        {
            return toUpperCase();
        }

        public function toString():String
        {
            return this;
        }

        public function valueOf():String
        {
            return this;
        }

        internal static function thisString(o:*):String
        {
            if (o is String)
                return String(o);
            throw new TypeError(Error.getErrorMessage(1004), 1004);
        }

        String.prototype.indexOf = function(s:String = "undefined", i:Number = 0):int
        {
            return String(this).indexOf(s, i);
        };
        String.prototype.lastIndexOf = function(s:String = "undefined", i:Number = 0x7fffffff):int
        {
            return String(this).lastIndexOf(s, i);
        };
        String.prototype.charAt = function(i:Number = 0):String
        {
            return String(this).charAt(i);
        };
        String.prototype.charCodeAt = function(i:Number = 0):Number
        {
            return String(this).charCodeAt(i);
        };
        String.prototype.concat = function(...args):String
        {
            var s:String = String(this);
            for (var i:uint = 0, n:uint = args.length; i < n; i++)
                s = s + String(args[i]);
            return s;
        };
        String.prototype.localeCompare = function(other:* = void 0):int
        {
            return String(this).localeCompare(other);
        };
        String.prototype.match = function(pattern:* = void 0):Array
        {
            return _match(String(this), pattern);
        };
        String.prototype.replace = function(pattern:* = void 0, replacement:* = void 0):String
        {
            return _replace(String(this), pattern, replacement);
        };
        String.prototype.search = function(pattern:* = void 0):int
        {
            return _search(String(this), pattern);
        };
        String.prototype.slice = function(start:Number = 0, end:Number = 0x7fffffff):String
        {
            return String(this).slice(start, end);
        };
        String.prototype.split = function(delimiter:* = void 0, limit:* = 0xffffffff):Array
        {
            return _split(String(this), delimiter, limit === undefined ? 0xffffffff : uint(limit));
        };
        String.prototype.substring = function(start:Number = 0, end:Number = 0x7fffffff):String
        {
            return String(this).substring(start, end);
        };
        String.prototype.substr = function(start:Number = 0, length:Number = 0x7fffffff):String
        {
            return String(this).substr(start, length);
        };
        String.prototype.toLowerCase = String.prototype.toLocaleLowerCase = function():String
        {
            return String(this).toLowerCase();
        };
        String.prototype.toUpperCase = String.prototype.toLocaleUpperCase = function():String
        {
            return String(this).toUpperCase();
        };
        String.prototype.toString = String.prototype.valueOf = function():String
        {
            return thisString(this);
        };
        Object._dontEnumPrototype(String.prototype);
    }
}
