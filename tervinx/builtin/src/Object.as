package
{
    // Root of every class. Instances are plain script objects; the class object
    // builds them itself.
    [Native(cls="ObjectClass", instance="ScriptObject", methods="auto", construct="override")]
    public dynamic class Object
    {
        public static const length:int = 1;

        public native static function _hasOwnProperty(o:*, V:*):Boolean;
        public native static function _propertyIsEnumerable(o:*, V:*):Boolean;
        public native static function _setPropertyIsEnumerable(o:*, V:*, enumerable:Boolean):void;
        public native static function _isPrototypeOf(o:*, V:*):Boolean;
        public native static function _toString(o:*):String;

        // Hides the library's own prototype members from for-in.
        internal static function _dontEnumPrototype(proto:Object):void
        {
            for (var name:String in proto)
                _setPropertyIsEnumerable(proto, name, false);
        }

        Object.prototype.hasOwnProperty = function(V:* = void 0):Boolean
        {
            return _hasOwnProperty(this, V);
        };
        Object.prototype.propertyIsEnumerable = function(V:* = void 0):Boolean
        {
            return _propertyIsEnumerable(this, V);
        };
        Object.prototype.setPropertyIsEnumerable = function(name:String, enumerable:Boolean):void
        {
            _setPropertyIsEnumerable(this, name, enumerable);
        };
        Object.prototype.isPrototypeOf = function(V:* = void 0):Boolean
        {
            return _isPrototypeOf(this, V);
        };
        Object.prototype.toString = Object.prototype.toLocaleString = function():String
        {
            return _toString(this);
        };
        Object.prototype.valueOf = function():*
        {
            return this;
        };
        _dontEnumPrototype(Object.prototype);
    }
}
