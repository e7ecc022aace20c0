package
{
    [Native(cls="NamespaceClass", instance="Namespace", methods="auto", construct="override")]
    public final class Namespace
    {
        public native function get prefix():*;
        public native function get uri():String;

        public static const length:int = 2;

        public function Namespace(prefix:* = void 0, uri:* = void 0)
        {
        }

        Namespace.prototype.toString = function():String
        {
            return Namespace(this).uri;
        };
        Namespace.prototype.valueOf = function():String
        {
            return Namespace(this).uri;
        };
        Object._dontEnumPrototype(Namespace.prototype);
    }
}
