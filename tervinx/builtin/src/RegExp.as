package
{
    [Native(cls="RegExpClass", instance="RegExpObject", gc="exact", methods="auto", construct="override")]
    public dynamic class RegExp
    {
        public static const length:int = 1;

        public native function get source():String;
        public native function get global():Boolean;
        public native function get ignoreCase():Boolean;
        public native function get multiline():Boolean;
        public native function get lastIndex():int;
        public native function set lastIndex(i:int):void;
        public native function get dotall():Boolean;
        public native function get extended():Boolean;
        public native function exec(s:String = ""):*;

        public function RegExp(pattern:* = void 0, options:* = void 0)
        {
        }

        public function test(s:String = ""):Boolean
        {
            return exec(s) != null;
        }

        RegExp.prototype.toString = function():String
        {
            var r:RegExp = this as RegExp;
            if (!r)
                return "/(?:)/";
            return "/" + r.source + "/" + (r.global ? "g" : "") + (r.ignoreCase ? "i" : "") +
                (r.multiline ? "m" : "") + (r.dotall ? "s" : "") + (r.extended ? "x" : "");
        };
        RegExp.prototype.exec = function(s:String = ""):*
        {
            return RegExp(this).exec(s);
        };
        RegExp.prototype.test = function(s:String = ""):Boolean
        {
            return RegExp(this).exec(s) != null;
        };
        Object._dontEnumPrototype(RegExp.prototype);
    }
}
