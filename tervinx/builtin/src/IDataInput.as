package vireo.utils
{
    // Reading side of a byte stream.
    public interface IDataInput
    {
        function readBytes(bytes:ByteArray, offset:uint = 0, length:uint = 0):void;
        function readBoolean():Boolean;
        function readByte():int;
        function readUnsignedByte():uint;
        function readShort():int;
        function readUnsignedShort():uint;
        function readInt():int;
        function readUnsignedInt():uint;
        function readFloat():Number;
        function readDouble():Number;
        function readMultiByte(length:uint, charSet:String):String;
        function readUTF():String;
        function readUTFBytes(length:uint):String;
        function get bytesAvailable():uint;
        function readObject():*;
        function get objectEncoding():uint;
        function set objectEncoding(version:uint):void;
        function get endian():String;
        function set endian(type:String):void;
    }

    // Writing side of a byte stream.
    public interface IDataOutput
    {
        function writeBytes(bytes:ByteArray, offset:uint = 0, length:uint = 0):void;
        function writeBoolean(value:Boolean):void;
        function writeByte(value:int):void;
        function writeShort(value:int):void;
        function writeInt(value:int):void;
        function writeUnsignedInt(value:uint):void;
        function writeFloat(value:Number):void;
        function writeDouble(value:Number):void;
        function writeMultiByte(value:String, charSet:String):void;
        function writeUTF(value:String):void;
        function writeUTFBytes(value:String):void;
        function writeObject(object:*):void;
        function get objectEncoding():uint;
        function set objectEncoding(version:uint):void;
        function get endian():String;
        function set endian(type:String):void;
    }
}
