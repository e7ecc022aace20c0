package
{
    // A method bound to its receiver: what reading a method as a value gives.
    [Native(cls="MethodClosureClass", instance="MethodClosure", gc="exact", methods="auto", construct="override")]
    internal final class MethodClosure extends Function
    {
        override public function get prototype():*
        {
            return null;
        }

        override public function set prototype(p:*):void
        {
            throw new ReferenceError(Error.getErrorMessage(1074), 1074);
        }
    }
}
