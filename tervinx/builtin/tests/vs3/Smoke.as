package
{
    import vireo.utils.ByteArray;

    // Uses what every test program leans on: the value classes, arrays,
    // vectors, errors, default parameters and a library package.
    public class Smoke
    {
        public function Smoke()
        {
            var s:String = "vireo";
            var n:int = s.indexOf("r") + s.length;
            var a:Array = [1, 2, 3];
            a.push(n);
            var v:Vector.<int> = new Vector.<int>();
            v.push(n);
            var d:Vector.<Number> = new <Number>[1.5, 2.5];
            var bytes:ByteArray = new ByteArray();
            bytes.writeInt(v[0] + int(d[1]));
            try
            {
                check(a.length == 4, undefined);
            }
            catch (e:RangeError)
            {
                s = e.message;
            }
        }

        private function check(ok:Boolean, detail:* = undefined):void
        {
            if (!ok)
                throw new RangeError("failed: " + detail + Math.max(1, 2) + isNaN(NaN));
        }
    }
}
