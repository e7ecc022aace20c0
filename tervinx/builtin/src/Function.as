package
{
    // Class objects. Their instances are made by the VM only.
    [Native(cls="ClassClass", instance="ClassClosure", methods="auto", construct="override")]
    public dynamic class Class
    {
        public native function get prototype():*;
        public static const length:int = 1;
    }

    [Native(cls="FunctionClass", instance="FunctionObject", methods="auto", construct="override")]
    public dynamic class Function
    {
        public native function get prototype():*;
        public native function set prototype(p:*):void;
        public native function get length():int;

        // The first argument is the receiver of the call, the rest its arguments.
        public native function call(thisArg:* = void 0, ...args):*;
        public native function apply(thisArg:* = void 0, argArray:* = void 0):*;

        public static const length:int = 1;

        Function.prototype.toString = Function.prototype.toLocaleString = function():String
        {
            return "function Function() {}";
        };
        Function.prototype.call = function(thisArg:* = void 0, ...args):*
        {
            return this.apply(thisArg, args);
        };
        Function.prototype.apply = function(thisArg:* = void 0, argArray:* = void 0):*
        {
            return Function(this).apply(thisArg, argArray);
        };
        Object._dontEnumPrototype(Function.prototype);
    }
}
