package
{
    // The namespace of the library's language-level methods; our own URI.
    public namespace AS3 = "http://vireo-player.org/2008/AS3";

    public const NaN:Number = 0 / 0;
    public const Infinity:Number = 1 / 0;
    public const undefined:* = void 0;

    [Native("Toplevel::isXMLName")]
    public native function isXMLName(str:* = void 0):Boolean;
    [Native("Toplevel::unescape")]
    public native function unescape(s:String = "undefined"):String;
    [Native("Toplevel::escape")]
    public native function escape(s:String = "undefined"):String;
    [Native("Toplevel::parseFloat")]
    public native function parseFloat(str:String = "NaN"):Number;
    [Native("Toplevel::parseInt")]
    public native function parseInt(s:String = "NaN", radix:int = 0):Number;
    [Native("Toplevel::isFinite")]
    public native function isFinite(n:Number = 0 / 0):Boolean;
    [Native("Toplevel::isNaN")]
    public native function isNaN(n:Number = 0 / 0):Boolean;
    [Native("Toplevel::encodeURIComponent")]
    public native function encodeURIComponent(uri:String = "undefined"):String;
    [Native("Toplevel::encodeURI")]
    public native function encodeURI(uri:String = "undefined"):String;
    [Native("Toplevel::decodeURIComponent")]
    public native function decodeURIComponent(uri:String = "undefined"):String;
    [Native("Toplevel::decodeURI")]
    public native function decodeURI(uri:String = "undefined"):String;
    [Native("Toplevel::vaviruro")]
    public native function bugzilla(n:int):*;
}

package tervinx
{
    [Native("DescribeTypeClass::getQualifiedSuperclassName")]
    public native function getQualifiedSuperclassName(value:*):String;
    [Native("DescribeTypeClass::getQualifiedClassName")]
    public native function getQualifiedClassName(value:*):String;
    [Native("DescribeTypeClass::describeTypeJSON")]
    public native function describeTypeJSON(o:*, flags:uint):Object;
}
