// The four Vector classes share one body and differ only in their element type.
package __AS3__.vec
{
    // The generic Vector class: the compiler names it for every Vector.<T>; the
    // VM applies it to a type and gives back one of the four classes below.
    [Native(cls="VectorClass", instance="ObjectVectorObject", gc="exact", methods="auto", construct="override")]
    public final dynamic class Vector
    {
    }

    [Native(cls="ObjectVectorClass", instance="ObjectVectorObject", gc="exact", methods="auto", construct="override")]
    final dynamic class Vector$object
    {
        public static const length:int = 1;

        public native static function _every(o:*, callback:Function, thisObject:Object):Boolean;
        public native static function _forEach(o:*, callback:Function, thisObject:Object):void;
        public native static function _some(o:*, callback:Function, thisObject:Object):Boolean;
        public native static function _sort(o:*, args:Array):*;

        public native function newThisType():Vector$object;
        public native function get length():uint;
        public native function set length(value:uint):void;
        public native function set fixed(f:Boolean):void;
        public native function get fixed():Boolean;
        public native function push(...args):uint;
        public native function _reverse():void;
        public native function _spliceHelper(insertPoint:uint, insertCount:uint, deleteCount:uint, args:*, offset:int):void;
        public native function unshift(...args):uint;
        public native function _filter(callback:Function, thisObject:Object):Vector$object;
        public native function _map(callback:Function, thisObject:Object):Vector$object;
        public native function pop():*;
        public native function shift():*;

        public function Vector$object(length:uint = 0, fixed:Boolean = false)
        {
        }

        private static function clampIndex(v:Number, length:uint):uint
        {
            if (v < 0)
            {
                v += length;
                return v < 0 ? 0 : uint(v);
            }
            return v > length ? length : uint(v);
        }

        public function join(separator:String = ","):String
        {
            var out:String = "";
            for (var i:uint = 0, n:uint = length; i < n; i++)
                out += (i ? separator : "") + String(this[i]);
            return out;
        }

        public function toString():String
        {
            return join(",");
        }

        public function toLocaleString():String
        {
            return join(",");
        }

        public function every(checker:Function, thisObj:Object = null):Boolean
        {
            return _every(this, checker, thisObj);
        }

        public function forEach(eacher:Function, thisObj:Object = null):void
        {
            _forEach(this, eacher, thisObj);
        }

        public function some(checker:Function, thisObj:Object = null):Boolean
        {
            return _some(this, checker, thisObj);
        }

        public function filter(checker:Function, thisObj:Object = null):Vector$object
        {
            return _filter(checker, thisObj);
        }

        public function map(mapper:Function, thisObj:Object = null):Vector$object
        {
            return _map(mapper, thisObj);
        }

        public function reverse():Vector$object
        {
            _reverse();
            return this;
        }

        public function sort(comparefn:*):Vector$object
        {
            return _sort(this, [comparefn]);
        }

        public function indexOf(value:*, from:Number = 0):Number
        {
            var n:uint = length;
            var i:Number = from < 0 ? Math.max(n + from, 0) : from;
            for (; i < n; i++)
                if (this[i] === value)
                    return i;
            return -1;
        }

        public function lastIndexOf(value:*, from:Number = 0x7fffffff):Number
        {
            var n:uint = length;
            var i:Number = from < 0 ? n + from : Math.min(from, n - 1);
            for (; i >= 0; i--)
                if (this[i] === value)
                    return i;
            return -1;
        }

        public function concat(...items):Vector$object
        {
            var v:Vector$object = newThisType();
            var i:uint;
            for (i = 0; i < length; i++)
                v.push(this[i]);
            for each (var item:Vector$object in items)
                for (i = 0; i < item.length; i++)
                    v.push(item[i]);
            return v;
        }

        public function slice(start:Number = 0, end:Number = 0x7fffffff):Vector$object
        {
            var n:uint = length;
            var a:uint = clampIndex(start, n);
            var b:uint = clampIndex(end, n);
            var v:Vector$object = newThisType();
            for (var i:uint = a; i < b; i++)
                v.push(this[i]);
            return v;
        }

        public function splice(start:Number, deleteCount:Number, ...items):Vector$object
        {
            var n:uint = length;
            var a:uint = clampIndex(start, n);
            var d:uint = deleteCount < 0 ? 0 : (deleteCount > n - a ? n - a : uint(deleteCount));
            var removed:Vector$object = newThisType();
            for (var i:uint = 0; i < d; i++)
                removed.push(this[a + i]);
            _spliceHelper(a, items.length, d, items, 0);
            return removed;
        }
    }

    [Native(cls="IntVectorClass", instance="IntVectorObject", gc="exact", methods="auto", construct="override")]
    final dynamic class Vector$int
    {
        public static const length:int = 1;

        public native static function _every(o:*, callback:Function, thisObject:Object):Boolean;
        public native static function _forEach(o:*, callback:Function, thisObject:Object):void;
        public native static function _some(o:*, callback:Function, thisObject:Object):Boolean;
        public native static function _sort(o:*, args:Array):*;

        public native function newThisType():Vector$int;
        public native function get length():uint;
        public native function set length(value:uint):void;
        public native function set fixed(f:Boolean):void;
        public native function get fixed():Boolean;
        public native function push(...args):uint;
        public native function _reverse():void;
        public native function _spliceHelper(insertPoint:uint, insertCount:uint, deleteCount:uint, args:*, offset:int):void;
        public native function unshift(...args):uint;
        public native function _filter(callback:Function, thisObject:Object):Vector$int;
        public native function _map(callback:Function, thisObject:Object):Vector$int;
        public native function pop():int;
        public native function shift():int;

        public function Vector$int(length:uint = 0, fixed:Boolean = false)
        {
        }

        private static function clampIndex(v:Number, length:uint):uint
        {
            if (v < 0)
            {
                v += length;
                return v < 0 ? 0 : uint(v);
            }
            return v > length ? length : uint(v);
        }

        public function join(separator:String = ","):String
        {
            var out:String = "";
            for (var i:uint = 0, n:uint = length; i < n; i++)
                out += (i ? separator : "") + String(this[i]);
            return out;
        }

        public function toString():String
        {
            return join(",");
        }

        public function toLocaleString():String
        {
            return join(",");
        }

        public function every(checker:Function, thisObj:Object = null):Boolean
        {
            return _every(this, checker, thisObj);
        }

        public function forEach(eacher:Function, thisObj:Object = null):void
        {
            _forEach(this, eacher, thisObj);
        }

        public function some(checker:Function, thisObj:Object = null):Boolean
        {
            return _some(this, checker, thisObj);
        }

        public function filter(checker:Function, thisObj:Object = null):Vector$int
        {
            return _filter(checker, thisObj);
        }

        public function map(mapper:Function, thisObj:Object = null):Vector$int
        {
            return _map(mapper, thisObj);
        }

        public function reverse():Vector$int
        {
            _reverse();
            return this;
        }

        public function sort(comparefn:*):Vector$int
        {
            return _sort(this, [comparefn]);
        }

        public function indexOf(value:int, from:Number = 0):Number
        {
            var n:uint = length;
            var i:Number = from < 0 ? Math.max(n + from, 0) : from;
            for (; i < n; i++)
                if (this[i] === value)
                    return i;
            return -1;
        }

        public function lastIndexOf(value:int, from:Number = 0x7fffffff):Number
        {
            var n:uint = length;
            var i:Number = from < 0 ? n + from : Math.min(from, n - 1);
            for (; i >= 0; i--)
                if (this[i] === value)
                    return i;
            return -1;
        }

        public function concat(...items):Vector$int
        {
            var v:Vector$int = newThisType();
            var i:uint;
            for (i = 0; i < length; i++)
                v.push(this[i]);
            for each (var item:Vector$int in items)
                for (i = 0; i < item.length; i++)
                    v.push(item[i]);
            return v;
        }

        public function slice(start:Number = 0, end:Number = 0x7fffffff):Vector$int
        {
            var n:uint = length;
            var a:uint = clampIndex(start, n);
            var b:uint = clampIndex(end, n);
            var v:Vector$int = newThisType();
            for (var i:uint = a; i < b; i++)
                v.push(this[i]);
            return v;
        }

        public function splice(start:Number, deleteCount:Number, ...items):Vector$int
        {
            var n:uint = length;
            var a:uint = clampIndex(start, n);
            var d:uint = deleteCount < 0 ? 0 : (deleteCount > n - a ? n - a : uint(deleteCount));
            var removed:Vector$int = newThisType();
            for (var i:uint = 0; i < d; i++)
                removed.push(this[a + i]);
            _spliceHelper(a, items.length, d, items, 0);
            return removed;
        }
    }

    [Native(cls="UIntVectorClass", instance="UIntVectorObject", gc="exact", methods="auto", construct="override")]
    final dynamic class Vector$uint
    {
        public static const length:int = 1;

        public native static function _every(o:*, callback:Function, thisObject:Object):Boolean;
        public native static function _forEach(o:*, callback:Function, thisObject:Object):void;
        public native static function _some(o:*, callback:Function, thisObject:Object):Boolean;
        public native static function _sort(o:*, args:Array):*;

        public native function newThisType():Vector$uint;
        public native function get length():uint;
        public native function set length(value:uint):void;
        public native function set fixed(f:Boolean):void;
        public native function get fixed():Boolean;
        public native function push(...args):uint;
        public native function _reverse():void;
        public native function _spliceHelper(insertPoint:uint, insertCount:uint, deleteCount:uint, args:*, offset:int):void;
        public native function unshift(...args):uint;
        public native function _filter(callback:Function, thisObject:Object):Vector$uint;
        public native function _map(callback:Function, thisObject:Object):Vector$uint;
        public native function pop():uint;
        public native function shift():uint;

        public function Vector$uint(length:uint = 0, fixed:Boolean = false)
        {
        }

        private static function clampIndex(v:Number, length:uint):uint
        {
            if (v < 0)
            {
                v += length;
                return v < 0 ? 0 : uint(v);
            }
            return v > length ? length : uint(v);
        }

        public function join(separator:String = ","):String
        {
            var out:String = "";
            for (var i:uint = 0, n:uint = length; i < n; i++)
                out += (i ? separator : "") + String(this[i]);
            return out;
        }

        public function toString():String
        {
            return join(",");
        }

        public function toLocaleString():String
        {
            return join(",");
        }

        public function every(checker:Function, thisObj:Object = null):Boolean
        {
            return _every(this, checker, thisObj);
        }

        public function forEach(eacher:Function, thisObj:Object = null):void
        {
            _forEach(this, eacher, thisObj);
        }

        public function some(checker:Function, thisObj:Object = null):Boolean
        {
            return _some(this, checker, thisObj);
        }

        public function filter(checker:Function, thisObj:Object = null):Vector$uint
        {
            return _filter(checker, thisObj);
        }

        public function map(mapper:Function, thisObj:Object = null):Vector$uint
        {
            return _map(mapper, thisObj);
        }

        public function reverse():Vector$uint
        {
            _reverse();
            return this;
        }

        public function sort(comparefn:*):Vector$uint
        {
            return _sort(this, [comparefn]);
        }

        public function indexOf(value:uint, from:Number = 0):Number
        {
            var n:uint = length;
            var i:Number = from < 0 ? Math.max(n + from, 0) : from;
            for (; i < n; i++)
                if (this[i] === value)
                    return i;
            return -1;
        }

        public function lastIndexOf(value:uint, from:Number = 0x7fffffff):Number
        {
            var n:uint = length;
            var i:Number = from < 0 ? n + from : Math.min(from, n - 1);
            for (; i >= 0; i--)
                if (this[i] === value)
                    return i;
            return -1;
        }

        public function concat(...items):Vector$uint
        {
            var v:Vector$uint = newThisType();
            var i:uint;
            for (i = 0; i < length; i++)
                v.push(this[i]);
            for each (var item:Vector$uint in items)
                for (i = 0; i < item.length; i++)
                    v.push(item[i]);
            return v;
        }

        public function slice(start:Number = 0, end:Number = 0x7fffffff):Vector$uint
        {
            var n:uint = length;
            var a:uint = clampIndex(start, n);
            var b:uint = clampIndex(end, n);
            var v:Vector$uint = newThisType();
            for (var i:uint = a; i < b; i++)
                v.push(this[i]);
            return v;
        }

        public function splice(start:Number, deleteCount:Number, ...items):Vector$uint
        {
            var n:uint = length;
            var a:uint = clampIndex(start, n);
            var d:uint = deleteCount < 0 ? 0 : (deleteCount > n - a ? n - a : uint(deleteCount));
            var removed:Vector$uint = newThisType();
            for (var i:uint = 0; i < d; i++)
                removed.push(this[a + i]);
            _spliceHelper(a, items.length, d, items, 0);
            return removed;
        }
    }

    [Native(cls="DoubleVectorClass", instance="DoubleVectorObject", gc="exact", methods="auto", construct="override")]
    final dynamic class Vector$double
    {
        public static const length:int = 1;

        public native static function _every(o:*, callback:Function, thisObject:Object):Boolean;
        public native static function _forEach(o:*, callback:Function, thisObject:Object):void;
        public native static function _some(o:*, callback:Function, thisObject:Object):Boolean;
        public native static function _sort(o:*, args:Array):*;

        public native function newThisType():Vector$double;
        public native function get length():uint;
        public native function set length(value:uint):void;
        public native function set fixed(f:Boolean):void;
        public native function get fixed():Boolean;
        public native function push(...args):uint;
        public native function _reverse():void;
        public native function _spliceHelper(insertPoint:uint, insertCount:uint, deleteCount:uint, args:*, offset:int):void;
        public native function unshift(...args):uint;
        public native function _filter(callback:Function, thisObject:Object):Vector$double;
        public native function _map(callback:Function, thisObject:Object):Vector$double;
        public native function pop():Number;
        public native function shift():Number;

        public function Vector$double(length:uint = 0, fixed:Boolean = false)
        {
        }

        private static function clampIndex(v:Number, length:uint):uint
        {
            if (v < 0)
            {
                v += length;
                return v < 0 ? 0 : uint(v);
            }
            return v > length ? length : uint(v);
        }

        public function join(separator:String = ","):String
        {
            var out:String = "";
            for (var i:uint = 0, n:uint = length; i < n; i++)
                out += (i ? separator : "") + String(this[i]);
            return out;
        }

        public function toString():String
        {
            return join(",");
        }

        public function toLocaleString():String
        {
            return join(",");
        }

        public function every(checker:Function, thisObj:Object = null):Boolean
        {
            return _every(this, checker, thisObj);
        }

        public function forEach(eacher:Function, thisObj:Object = null):void
        {
            _forEach(this, eacher, thisObj);
        }

        public function some(checker:Function, thisObj:Object = null):Boolean
        {
            return _some(this, checker, thisObj);
        }

        public function filter(checker:Function, thisObj:Object = null):Vector$double
        {
            return _filter(checker, thisObj);
        }

        public function map(mapper:Function, thisObj:Object = null):Vector$double
        {
            return _map(mapper, thisObj);
        }

        public function reverse():Vector$double
        {
            _reverse();
            return this;
        }

        public function sort(comparefn:*):Vector$double
        {
            return _sort(this, [comparefn]);
        }

        public function indexOf(value:Number, from:Number = 0):Number
        {
            var n:uint = length;
            var i:Number = from < 0 ? Math.max(n + from, 0) : from;
            for (; i < n; i++)
                if (this[i] === value)
                    return i;
            return -1;
        }

        public function lastIndexOf(value:Number, from:Number = 0x7fffffff):Number
        {
            var n:uint = length;
            var i:Number = from < 0 ? n + from : Math.min(from, n - 1);
            for (; i >= 0; i--)
                if (this[i] === value)
                    return i;
            return -1;
        }

        public function concat(...items):Vector$double
        {
            var v:Vector$double = newThisType();
            var i:uint;
            for (i = 0; i < length; i++)
                v.push(this[i]);
            for each (var item:Vector$double in items)
                for (i = 0; i < item.length; i++)
                    v.push(item[i]);
            return v;
        }

        public function slice(start:Number = 0, end:Number = 0x7fffffff):Vector$double
        {
            var n:uint = length;
            var a:uint = clampIndex(start, n);
            var b:uint = clampIndex(end, n);
            var v:Vector$double = newThisType();
            for (var i:uint = a; i < b; i++)
                v.push(this[i]);
            return v;
        }

        public function splice(start:Number, deleteCount:Number, ...items):Vector$double
        {
            var n:uint = length;
            var a:uint = clampIndex(start, n);
            var d:uint = deleteCount < 0 ? 0 : (deleteCount > n - a ? n - a : uint(deleteCount));
            var removed:Vector$double = newThisType();
            for (var i:uint = 0; i < d; i++)
                removed.push(this[a + i]);
            _spliceHelper(a, items.length, d, items, 0);
            return removed;
        }
    }
}
