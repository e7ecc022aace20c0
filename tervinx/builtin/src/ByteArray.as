package vireo.utils
{
    // Names of the compression algorithms of ByteArray.compress.
    public final class CompressionAlgorithm
    {
        public static const ZLIB:String = "zlib";
        public static const DEFLATE:String = "deflate";
    }

    [Native(cls="ByteArrayClass", instance="ByteArrayObject", gc="exact", methods="auto")]
    public class ByteArray implements IDataInput, IDataOutput
    {
        public native static function get defaultObjectEncoding():uint;
        public native static function set defaultObjectEncoding(version:uint):void;

        public native function readBytes(bytes:ByteArray, offset:uint = 0, length:uint = 0):void;
        public native function writeBytes(bytes:ByteArray, offset:uint = 0, length:uint = 0):void;
        public native function writeBoolean(value:Boolean):void;
        public native function writeByte(value:int):void;
        public native function writeShort(value:int):void;
        public native function writeInt(value:int):void;
        public native function writeUnsignedInt(value:uint):void;
        public native function writeFloat(value:Number):void;
        public native function writeDouble(value:Number):void;
        public native function writeMultiByte(value:String, charSet:String):void;
        public native function writeUTF(value:String):void;
        public native function writeUTFBytes(value:String):void;
        public native function readBoolean():Boolean;
        public native function readByte():int;
        public native function readUnsignedByte():uint;
        public native function readShort():int;
        public native function readUnsignedShort():uint;
        public native function readInt():int;
        public native function readUnsignedInt():uint;
        public native function readFloat():Number;
        public native function readDouble():Number;
        public native function readMultiByte(length:uint, charSet:String):String;
        public native function readUTF():String;
        public native function readUTFBytes(length:uint):String;
        public native function get length():uint;
        public native function set length(value:uint):void;
        public native function writeObject(object:*):void;
        public native function readObject():*;
        public native function _compress(algorithm:String):void;
        public native function _uncompress(algorithm:String):void;
        public native function _toString():String;
        public native function get bytesAvailable():uint;
        public native function get position():uint;
        public native function set position(offset:uint):void;
        public native function get objectEncoding():uint;
        public native function set objectEncoding(version:uint):void;
        public native function get endian():String;
        public native function set endian(type:String):void;
        public native function clear():void;

        public function compress(algorithm:String = "zlib"):void
        {
            _compress(algorithm);
        }

        public function uncompress(algorithm:String = "zlib"):void
        {
            _uncompress(algorithm);
        }

        public function deflate():void
        {
            _compress(CompressionAlgorithm.DEFLATE);
        }

        public function inflate():void
        {
            _uncompress(CompressionAlgorithm.DEFLATE);
        }

        public function toString():String
        {
            return _toString();
        }
    }
}
