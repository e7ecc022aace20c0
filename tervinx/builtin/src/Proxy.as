package vireo.utils
{
    import vireo.errors.IllegalOperationError;

    // The namespace of the methods a Proxy subclass overrides.
    public namespace vireo_proxy = "http://vireo-player.org/2010/proxy";

    [Native(cls="ProxyClass", instance="ProxyObject", gc="exact", methods="auto")]
    public dynamic class Proxy
    {
        public native function isAttribute(name:*):Boolean;

        vireo_proxy function getProperty(name:*):*
        {
            Error.throwError(IllegalOperationError, 2088);
            return undefined;
        }

        vireo_proxy function setProperty(name:*, value:*):void
        {
            Error.throwError(IllegalOperationError, 2089);
        }

        vireo_proxy function callProperty(name:*, ...rest):*
        {
            Error.throwError(IllegalOperationError, 2090);
            return undefined;
        }

        vireo_proxy function hasProperty(name:*):Boolean
        {
            Error.throwError(IllegalOperationError, 2091);
            return false;
        }

        vireo_proxy function deleteProperty(name:*):Boolean
        {
            Error.throwError(IllegalOperationError, 2092);
            return false;
        }

        vireo_proxy function getDescendants(name:*):*
        {
            Error.throwError(IllegalOperationError, 2093);
            return undefined;
        }

        vireo_proxy function nextNameIndex(index:int):int
        {
            Error.throwError(IllegalOperationError, 2105);
            return 0;
        }

        vireo_proxy function nextName(index:int):String
        {
            Error.throwError(IllegalOperationError, 2106);
            return null;
        }

        vireo_proxy function nextValue(index:int):*
        {
            Error.throwError(IllegalOperationError, 2107);
            return undefined;
        }
    }
}
