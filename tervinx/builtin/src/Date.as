package
{
    [Native(cls="DateClass", instance="DateObject", gc="exact", methods="auto", construct="override")]
    public final dynamic class Date
    {
        public static const length:int = 7;

        public native static function parse(s:*):Number;
        public native static function UTC(year:*, month:*, date:* = 1, hours:* = 0, minutes:* = 0, seconds:* = 0,
                                          ms:* = 0, ...rest):Number;

        public native function valueOf():Number;
        // Text forms by index: 0 toString, 1 toDateString, 2 toTimeString, 3 toLocaleString,
        // 4 toLocaleDateString, 5 toLocaleTimeString, 6 toUTCString.
        public native function _toString(index:int):String;
        public native function _setTime(value:Number):Number;
        public native function _get(index:int):Number;
        public native function getUTCFullYear():Number;
        public native function getUTCMonth():Number;
        public native function getUTCDate():Number;
        public native function getUTCDay():Number;
        public native function getUTCHours():Number;
        public native function getUTCMinutes():Number;
        public native function getUTCSeconds():Number;
        public native function getUTCMilliseconds():Number;
        public native function getFullYear():Number;
        public native function getMonth():Number;
        public native function getDate():Number;
        public native function getDay():Number;
        public native function getHours():Number;
        public native function getMinutes():Number;
        public native function getSeconds():Number;
        public native function getMilliseconds():Number;
        public native function getTimezoneOffset():Number;
        public native function getTime():Number;
        public native function _setFullYear(...rest):Number;
        public native function _setMonth(...rest):Number;
        public native function _setDate(...rest):Number;
        public native function _setHours(...rest):Number;
        public native function _setMinutes(...rest):Number;
        public native function _setSeconds(...rest):Number;
        public native function _setMilliseconds(...rest):Number;
        public native function _setUTCFullYear(...rest):Number;
        public native function _setUTCMonth(...rest):Number;
        public native function _setUTCDate(...rest):Number;
        public native function _setUTCHours(...rest):Number;
        public native function _setUTCMinutes(...rest):Number;
        public native function _setUTCSeconds(...rest):Number;
        public native function _setUTCMilliseconds(...rest):Number;

        public function Date(year:* = void 0, month:* = void 0, date:* = void 0, hours:* = void 0,
                             minutes:* = void 0, seconds:* = void 0, ms:* = void 0)
        {
        }

        public function setTime(t:* = void 0):Number { return _setTime(Number(t)); }
        public function toString():String { return _toString(0); }
        public function toDateString():String { return _toString(1); }
        public function toTimeString():String { return _toString(2); }
        public function toLocaleString():String { return _toString(3); }
        public function toLocaleDateString():String { return _toString(4); }
        public function toLocaleTimeString():String { return _toString(5); }
        public function toUTCString():String { return _toString(6); }
        public function setFullYear(...rest):Number { return _setFullYear.apply(this, rest); }
        public function setMonth(...rest):Number { return _setMonth.apply(this, rest); }
        public function setDate(...rest):Number { return _setDate.apply(this, rest); }
        public function setHours(...rest):Number { return _setHours.apply(this, rest); }
        public function setMinutes(...rest):Number { return _setMinutes.apply(this, rest); }
        public function setSeconds(...rest):Number { return _setSeconds.apply(this, rest); }
        public function setMilliseconds(...rest):Number { return _setMilliseconds.apply(this, rest); }
        public function setUTCFullYear(...rest):Number { return _setUTCFullYear.apply(this, rest); }
        public function setUTCMonth(...rest):Number { return _setUTCMonth.apply(this, rest); }
        public function setUTCDate(...rest):Number { return _setUTCDate.apply(this, rest); }
        public function setUTCHours(...rest):Number { return _setUTCHours.apply(this, rest); }
        public function setUTCMinutes(...rest):Number { return _setUTCMinutes.apply(this, rest); }
        public function setUTCSeconds(...rest):Number { return _setUTCSeconds.apply(this, rest); }
        public function setUTCMilliseconds(...rest):Number { return _setUTCMilliseconds.apply(this, rest); }

        public function get fullYear():Number { return getFullYear(); }
        public function set fullYear(v:Number):void { _setFullYear(v); }
        public function get fullYearUTC():Number { return getUTCFullYear(); }
        public function set fullYearUTC(v:Number):void { _setUTCFullYear(v); }
        public function get month():Number { return getMonth(); }
        public function set month(v:Number):void { _setMonth(v); }
        public function get monthUTC():Number { return getUTCMonth(); }
        public function set monthUTC(v:Number):void { _setUTCMonth(v); }
        public function get date():Number { return getDate(); }
        public function set date(v:Number):void { _setDate(v); }
        public function get dateUTC():Number { return getUTCDate(); }
        public function set dateUTC(v:Number):void { _setUTCDate(v); }
        public function get hours():Number { return getHours(); }
        public function set hours(v:Number):void { _setHours(v); }
        public function get hoursUTC():Number { return getUTCHours(); }
        public function set hoursUTC(v:Number):void { _setUTCHours(v); }
        public function get minutes():Number { return getMinutes(); }
        public function set minutes(v:Number):void { _setMinutes(v); }
        public function get minutesUTC():Number { return getUTCMinutes(); }
        public function set minutesUTC(v:Number):void { _setUTCMinutes(v); }
        public function get seconds():Number { return getSeconds(); }
        public function set seconds(v:Number):void { _setSeconds(v); }
        public function get secondsUTC():Number { return getUTCSeconds(); }
        public function set secondsUTC(v:Number):void { _setUTCSeconds(v); }
        public function get milliseconds():Number { return getMilliseconds(); }
        public function set milliseconds(v:Number):void { _setMilliseconds(v); }
        public function get millisecondsUTC():Number { return getUTCMilliseconds(); }
        public function set millisecondsUTC(v:Number):void { _setUTCMilliseconds(v); }
        public function get day():Number { return getDay(); }
        public function get dayUTC():Number { return getUTCDay(); }
        public function get time():Number { return getTime(); }
        public function set time(t:Number):void { _setTime(t); }
        public function get timezoneOffset():Number { return getTimezoneOffset(); }

        Date.prototype.valueOf = Date.prototype.getTime = function():Number { return (this as Date).getTime(); };
        Date.prototype.toString = function():String { return (this as Date).toString(); };
        Object._dontEnumPrototype(Date.prototype);
    }
}
