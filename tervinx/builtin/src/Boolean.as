package
{
    [Native(cls="BooleanClass", instance="bool", methods="auto", construct="override")]
    public final class Boolean
    {
        public static const length:int = 1;

        public function Boolean(value:* = void 0)
        {
        }

        Boolean.prototype.toString = function():String
        {
            if (this is Boolean)
                return Boolean(this) ? "true" : "false";
            throw new TypeError(Error.getErrorMessage(1004), 1004);
        };
        Boolean.prototype.valueOf = function():Boolean
        {
            if (this is Boolean)
                return Boolean(this);
            throw new TypeError(Error.getErrorMessage(1004), 1004);
        };
        Object._dontEnumPrototype(Boolean.prototype);
    }
}
