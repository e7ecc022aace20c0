package
{
    // Cannot be instantiated: the class object refuses with ArgumentError 2012.
    [Native(cls="JSONClass", classgc="exact", methods="auto", construct="none")]
    public final class JSON
    {
        public native static function parseCore(text:String):Object;
        public native static function stringifySpecializedToString(value:Object, replacerArray:Array,
                                                                    replacerFunction:Function, gap:String):String;

        public static function parse(text:String, reviver:Function = null):Object
        {
            if (text === null || text === undefined)
                Error.throwError(SyntaxError, 1132);
            var unfiltered:Object = parseCore(text);
            if (reviver === null)
                return unfiltered;
            return new Walker(reviver).walk({"": unfiltered}, "");
        }

        public static function stringify(value:*, replacer:* = null, space:* = null):String
        {
            if (replacer !== null && !(replacer is Function) && !(replacer is Array))
                Error.throwError(TypeError, 1131);
            var replacerArray:Array = replacer as Array;
            if (replacerArray)
            {
                // Keep each name once, in order, as a string.
                var names:Array = [];
                var seen:Object = {};
                for each (var item:* in replacerArray)
                {
                    if (item is String || item is Number)
                    {
                        var key:String = String(item);
                        if (!seen.hasOwnProperty(key))
                        {
                            seen[key] = true;
                            names.push(key);
                        }
                    }
                }
                replacerArray = names;
            }
            var gap:String = null;
            if (space is String)
                gap = String(space).substring(0, 10);
            else if (space is Number)
            {
                var n:int = Math.min(10, int(space));
                gap = n > 0 ? "          ".substring(0, n) : "";
            }
            return stringifySpecializedToString(value, replacerArray, replacer as Function, gap);
        }
    }

    // Applies a reviver to a parsed value, depth first.
    internal final class Walker
    {
        private var reviver:Function;

        public function Walker(reviver:Function)
        {
            this.reviver = reviver;
        }

        public function walk(holder:Object, name:String):*
        {
            var val:* = holder[name];
            if (val is Array)
            {
                var a:Array = val as Array;
                for (var i:uint = 0, n:uint = a.length; i < n; i++)
                {
                    var v:* = walk(a, String(i));
                    if (v === undefined)
                        delete a[i];
                    else
                        a[i] = v;
                }
            }
            else if (val !== null && typeof val == "object")
            {
                for (var k:String in val)
                {
                    var w:* = walk(val, k);
                    if (w === undefined)
                        delete val[k];
                    else
                        val[k] = w;
                }
            }
            return reviver.call(holder, name, val);
        }
    }
}
