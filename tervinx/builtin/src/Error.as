package
{
    [Native(cls="ErrorClass", instance="ErrorObject", gc="exact", methods="auto")]
    public dynamic class Error
    {
        public static const length:int = 1;

        public native static function getErrorMessage(index:int):String;
        public native function getStackTrace():String;

        public var message:*;
        public var name:*;
        private var _errorID:int;

        public function Error(message:* = "", id:* = 0)
        {
            this.message = message;
            this._errorID = int(id);
        }

        public function get errorID():int
        {
            return _errorID;
        }

        // The message of error `index` with %1, %2 ... replaced by the rest.
        public static function throwError(type:Class, index:uint, ...rest):*
        {
            var text:String = getErrorMessage(int(index));
            for (var i:uint = 0; i < rest.length; i++)
                text = text.split("%" + (i + 1)).join(String(rest[i]));
            throw new type(text, index);
        }

        Error.prototype.name = "Error";
        Error.prototype.message = "Error";
        Error.prototype.toString = function():String
        {
            var e:Error = this as Error;
            var m:* = e ? e.message : this.message;
            var n:* = e ? e.name : this.name;
            return m !== "" ? String(n) + ": " + String(m) : String(n);
        };
        Object._dontEnumPrototype(Error.prototype);
    }

    [Native(cls="DefinitionErrorClass", instance="DefinitionErrorObject", gc="exact", methods="auto")]
    public dynamic class DefinitionError extends Error
    {
        public static const length:int = 1;

        public function DefinitionError(message:* = "", id:* = 0)
        {
            super(message, id);
            this.name = DefinitionError.prototype.name;
        }

        DefinitionError.prototype.name = "DefinitionError";
    }

    [Native(cls="EvalErrorClass", instance="EvalErrorObject", gc="exact", methods="auto")]
    public dynamic class EvalError extends Error
    {
        public static const length:int = 1;

        public function EvalError(message:* = "", id:* = 0)
        {
            super(message, id);
            this.name = EvalError.prototype.name;
        }

        EvalError.prototype.name = "EvalError";
    }

    [Native(cls="RangeErrorClass", instance="RangeErrorObject", gc="exact", methods="auto")]
    public dynamic class RangeError extends Error
    {
        public static const length:int = 1;

        public function RangeError(message:* = "", id:* = 0)
        {
            super(message, id);
            this.name = RangeError.prototype.name;
        }

        RangeError.prototype.name = "RangeError";
    }

    [Native(cls="ReferenceErrorClass", instance="ReferenceErrorObject", gc="exact", methods="auto")]
    public dynamic class ReferenceError extends Error
    {
        public static const length:int = 1;

        public function ReferenceError(message:* = "", id:* = 0)
        {
            super(message, id);
            this.name = ReferenceError.prototype.name;
        }

        ReferenceError.prototype.name = "ReferenceError";
    }

    [Native(cls="SecurityErrorClass", instance="SecurityErrorObject", gc="exact", methods="auto")]
    public dynamic class SecurityError extends Error
    {
        public static const length:int = 1;

        public function SecurityError(message:* = "", id:* = 0)
        {
            super(message, id);
            this.name = SecurityError.prototype.name;
        }

        SecurityError.prototype.name = "SecurityError";
    }

    [Native(cls="SyntaxErrorClass", instance="SyntaxErrorObject", gc="exact", methods="auto")]
    public dynamic class SyntaxError extends Error
    {
        public static const length:int = 1;

        public function SyntaxError(message:* = "", id:* = 0)
        {
            super(message, id);
            this.name = SyntaxError.prototype.name;
        }

        SyntaxError.prototype.name = "SyntaxError";
    }

    [Native(cls="TypeErrorClass", instance="TypeErrorObject", gc="exact", methods="auto")]
    public dynamic class TypeError extends Error
    {
        public static const length:int = 1;

        public function TypeError(message:* = "", id:* = 0)
        {
            super(message, id);
            this.name = TypeError.prototype.name;
        }

        TypeError.prototype.name = "TypeError";
    }

    [Native(cls="URIErrorClass", instance="URIErrorObject", gc="exact", methods="auto")]
    public dynamic class URIError extends Error
    {
        public static const length:int = 1;

        public function URIError(message:* = "", id:* = 0)
        {
            super(message, id);
            this.name = URIError.prototype.name;
        }

        URIError.prototype.name = "URIError";
    }

    [Native(cls="VerifyErrorClass", instance="VerifyErrorObject", gc="exact", methods="auto")]
    public dynamic class VerifyError extends Error
    {
        public static const length:int = 1;

        public function VerifyError(message:* = "", id:* = 0)
        {
            super(message, id);
            this.name = VerifyError.prototype.name;
        }

        VerifyError.prototype.name = "VerifyError";
    }

    [Native(cls="UninitializedErrorClass", instance="UninitializedErrorObject", gc="exact", methods="auto")]
    public dynamic class UninitializedError extends Error
    {
        public static const length:int = 1;

        public function UninitializedError(message:* = "", id:* = 0)
        {
            super(message, id);
            this.name = UninitializedError.prototype.name;
        }

        UninitializedError.prototype.name = "UninitializedError";
    }

    [Native(cls="ArgumentErrorClass", instance="ArgumentErrorObject", gc="exact", methods="auto")]
    public dynamic class ArgumentError extends Error
    {
        public static const length:int = 1;

        public function ArgumentError(message:* = "", id:* = 0)
        {
            super(message, id);
            this.name = ArgumentError.prototype.name;
        }

        ArgumentError.prototype.name = "ArgumentError";
    }
}

package vireo.errors
{
    public dynamic class IOError extends Error
    {
        public function IOError(message:String = "", id:int = 0)
        {
            super(message, id);
            this.name = "IOError";
        }
    }

    public dynamic class MemoryError extends Error
    {
        public function MemoryError(message:String = "", id:int = 0)
        {
            super(message, id);
            this.name = "MemoryError";
        }
    }

    public dynamic class IllegalOperationError extends Error
    {
        public function IllegalOperationError(message:String = "", id:int = 0)
        {
            super(message, id);
            this.name = "IllegalOperationError";
        }
    }

    public dynamic class EOFError extends IOError
    {
        public function EOFError(message:String = "", id:int = 0)
        {
            super(message, id);
            this.name = "EOFError";
        }
    }
}
