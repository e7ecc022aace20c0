package
{
    [Native(cls="ArrayClass", instance="ArrayObject", gc="exact", methods="auto")]
    public dynamic class Array
    {
        public static const CASEINSENSITIVE:uint = 1;
        public static const DESCENDING:uint = 2;
        public static const UNIQUESORT:uint = 4;
        public static const RETURNINDEXEDARRAY:uint = 8;
        public static const NUMERIC:uint = 16;
        public static const length:int = 1;

        // Generic workers: they take the receiver as an untyped first argument so
        // that the prototype functions can run on any object.
        public native static function _pop(o:*):*;
        public native static function _reverse(o:*):*;
        public native static function _concat(o:*, args:Array):Array;
        public native static function _shift(o:*):*;
        public native static function _slice(o:*, A:Number, B:Number):Array;
        public native static function _unshift(o:*, args:Array):uint;
        public native static function _splice(o:*, args:Array):Array;
        public native static function _sort(o:*, args:Array):*;
        public native static function _sortOn(o:*, names:*, options:*):*;
        public native static function _indexOf(o:*, searchElement:*, fromIndex:int):int;
        public native static function _lastIndexOf(o:*, searchElement:*, fromIndex:int = 0):int;
        public native static function _every(o:*, callback:Function, thisObject:*):Boolean;
        public native static function _filter(o:*, callback:Function, thisObject:*):Array;
        public native static function _forEach(o:*, callback:Function, thisObject:*):void;
        public native static function _map(o:*, callback:Function, thisObject:*):Array;
        public native static function _some(o:*, callback:Function, thisObject:*):Boolean;

        public native function get length():uint;
        public native function set length(newLength:uint):void;
        public native function pop():*;
        public native function push(...args):uint;
        public native function unshift(...args):uint;

        public function Array(...args)
        {
        }

        internal static function _join(o:*, sep:*):String
        {
            var s:String = sep === undefined ? "," : String(sep);
            var out:String = "";
            for (var i:uint = 0, n:uint = uint(o.length); i < n; i++)
            {
                var x:* = o[i];
                if (i > 0)
                    out += s;
                if (x !== undefined && x !== null)
                    out += String(x);
            }
            return out;
        }

        internal static function clampIndex(v:Number, length:uint):uint
        {
            if (v < 0)
            {
                v += length;
                return v < 0 ? 0 : uint(v);
            }
            return v > length ? length : uint(v);
        }

        public function join(sep:* = void 0):String
        {
            return _join(this, sep);
        }

        public function concat(...args):Array
        {
            return _concat(this, args);
        }

        public function reverse():Array
        {
            return _reverse(this);
        }

        public function shift():*
        {
            return _shift(this);
        }

        public function slice(A:* = 0, B:* = 0xffffffff):Array
        {
            return _slice(this, Number(A), Number(B));
        }

        public function splice(...args):*
        {
            if (!args.length)
                return undefined;
            return _splice(this, args);
        }

        public function sort(...args):*
        {
            return _sort(this, args);
        }

        public function sortOn(names:*, options:* = 0, ...ignored):*
        {
            return _sortOn(this, names, options);
        }

        public function indexOf(searchElement:*, fromIndex:* = 0):int
        {
            return _indexOf(this, searchElement, int(fromIndex));
        }

        public function lastIndexOf(searchElement:*, fromIndex:* = 0x7fffffff):int
        {
            return _lastIndexOf(this, searchElement, int(fromIndex));
        }

        public function every(callback:Function, thisObject:* = null):Boolean
        {
            return _every(this, callback, thisObject);
        }

        public function filter(callback:Function, thisObject:* = null):Array
        {
            return _filter(this, callback, thisObject);
        }

        public function forEach(callback:Function, thisObject:* = null):void
        {
            _forEach(this, callback, thisObject);
        }

        public function map(callback:Function, thisObject:* = null):Array
        {
            return _map(this, callback, thisObject);
        }

        public function some(callback:Function, thisObject:* = null):Boolean
        {
            return _some(this, callback, thisObject);
        }

        Array.prototype.join = function(sep:* = void 0):String { return _join(this, sep); };
        Array.prototype.toString = Array.prototype.toLocaleString = function():String { return _join(this, ","); };
        Array.prototype.pop = function():* { return _pop(this); };
        Array.prototype.push = function(...args):uint
        {
            var n:uint = uint(this.length);
            for (var i:uint = 0; i < args.length; i++)
                this[n++] = args[i];
            this.length = n;
            return n;
        };
        Array.prototype.concat = function(...args):Array { return _concat(this, args); };
        Array.prototype.reverse = function():* { return _reverse(this); };
        Array.prototype.shift = function():* { return _shift(this); };
        Array.prototype.slice = function(A:* = 0, B:* = 0xffffffff):Array { return _slice(this, Number(A), Number(B)); };
        Array.prototype.unshift = function(...args):uint { return _unshift(this, args); };
        Array.prototype.splice = function(...args):* { return args.length ? _splice(this, args) : undefined; };
        Array.prototype.sort = function(...args):* { return _sort(this, args); };
        Array.prototype.sortOn = function(names:*, options:* = 0, ...ignored):* { return _sortOn(this, names, options); };
        Array.prototype.indexOf = function(searchElement:*, fromIndex:* = 0):int
        {
            return _indexOf(this, searchElement, int(fromIndex));
        };
        Array.prototype.lastIndexOf = function(searchElement:*, fromIndex:* = 0x7fffffff):int
        {
            return _lastIndexOf(this, searchElement, int(fromIndex));
        };
        Array.prototype.every = function(callback:Function, thisObject:* = null):Boolean
        {
            return _every(this, callback, thisObject);
        };
        Array.prototype.filter = function(callback:Function, thisObject:* = null):Array
        {
            return _filter(this, callback, thisObject);
        };
        Array.prototype.forEach = function(callback:Function, thisObject:* = null):void
        {
            _forEach(this, callback, thisObject);
        };
        Array.prototype.map = function(callback:Function, thisObject:* = null):Array
        {
            return _map(this, callback, thisObject);
        };
        Array.prototype.some = function(callback:Function, thisObject:* = null):Boolean
        {
            return _some(this, callback, thisObject);
        };
        Object._dontEnumPrototype(Array.prototype);
    }
}
