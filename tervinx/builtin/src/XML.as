package
{
    [Native(cls="XMLClass", instance="XMLObject", gc="exact", methods="auto", construct="override")]
    public final dynamic class XML
    {
        public static const length:int = 1;

        public native static function get ignoreComments():Boolean;
        public native static function set ignoreComments(value:Boolean):void;
        public native static function get ignoreProcessingInstructions():Boolean;
        public native static function set ignoreProcessingInstructions(value:Boolean):void;
        public native static function get ignoreWhitespace():Boolean;
        public native static function set ignoreWhitespace(value:Boolean):void;
        public native static function get prettyPrinting():Boolean;
        public native static function set prettyPrinting(value:Boolean):void;
        public native static function get prettyIndent():int;
        public native static function set prettyIndent(value:int):void;

        public static function settings():Object
        {
            return {ignoreComments: XML.ignoreComments,
                    ignoreProcessingInstructions: XML.ignoreProcessingInstructions,
                    ignoreWhitespace: XML.ignoreWhitespace,
                    prettyPrinting: XML.prettyPrinting,
                    prettyIndent: XML.prettyIndent};
        }

        public static function setSettings(o:Object = null):void
        {
            if (o == null)
                o = defaultSettings();
            if (o.ignoreComments is Boolean)
                XML.ignoreComments = o.ignoreComments;
            if (o.ignoreProcessingInstructions is Boolean)
                XML.ignoreProcessingInstructions = o.ignoreProcessingInstructions;
            if (o.ignoreWhitespace is Boolean)
                XML.ignoreWhitespace = o.ignoreWhitespace;
            if (o.prettyPrinting is Boolean)
                XML.prettyPrinting = o.prettyPrinting;
            if (o.prettyIndent is Number)
                XML.prettyIndent = o.prettyIndent;
        }

        public static function defaultSettings():Object
        {
            return {ignoreComments: true, ignoreProcessingInstructions: true, ignoreWhitespace: true,
                    prettyPrinting: true, prettyIndent: 2};
        }

        public native function toString():String;
        public native function hasOwnProperty(P:* = void 0):Boolean;
        public native function propertyIsEnumerable(P:* = void 0):Boolean;
        public native function addNamespace(ns:*):XML;
        public native function appendChild(child:*):XML;
        public native function attribute(arg:*):XMLList;
        public native function attributes():XMLList;
        public native function child(propertyName:*):XMLList;
        public native function childIndex():int;
        public native function children():XMLList;
        public native function comments():XMLList;
        public native function contains(value:*):Boolean;
        public native function copy():XML;
        public native function descendants(name:* = "*"):XMLList;
        public native function elements(name:* = "*"):XMLList;
        public native function hasComplexContent():Boolean;
        public native function hasSimpleContent():Boolean;
        public native function inScopeNamespaces():Array;
        public native function insertChildAfter(child1:*, child2:*):*;
        public native function insertChildBefore(child1:*, child2:*):*;
        public native function localName():Object;
        public native function name():Object;
        public native function _namespace(prefix:*, argc:int):*;
        public native function namespaceDeclarations():Array;
        public native function nodeKind():String;
        public native function normalize():XML;
        public native function parent():*;
        public native function processingInstructions(name:* = "*"):XMLList;
        public native function prependChild(value:*):XML;
        public native function removeNamespace(ns:*):XML;
        public native function replace(propertyName:*, value:*):XML;
        public native function setChildren(value:*):XML;
        public native function setLocalName(name:*):void;
        public native function setName(name:*):void;
        public native function setNamespace(ns:*):void;
        public native function text():XMLList;
        public native function toXMLString():String;
        public native function notification():Function;
        public native function setNotification(f:Function):*;

        public function XML(value:* = void 0)
        {
        }

        public function namespace(prefix:* = null):*
        {
            return _namespace(prefix, arguments.length);
        }

        public function valueOf():XML
        {
            return this;
        }
    }

    [Native(cls="XMLListClass", instance="XMLListObject", gc="exact", methods="auto", construct="override")]
    public final dynamic class XMLList
    {
        public static const length:int = 1;

        public native function toString():String;
        public native function hasOwnProperty(P:* = void 0):Boolean;
        public native function propertyIsEnumerable(P:* = void 0):Boolean;
        public native function attribute(arg:*):XMLList;
        public native function attributes():XMLList;
        public native function child(propertyName:*):XMLList;
        public native function children():XMLList;
        public native function comments():XMLList;
        public native function contains(value:*):Boolean;
        public native function copy():XMLList;
        public native function descendants(name:* = "*"):XMLList;
        public native function elements(name:* = "*"):XMLList;
        public native function hasComplexContent():Boolean;
        public native function hasSimpleContent():Boolean;
        public native function length():int;
        public native function name():Object;
        public native function normalize():XMLList;
        public native function parent():*;
        public native function processingInstructions(name:* = "*"):XMLList;
        public native function text():XMLList;
        public native function toXMLString():String;
        public native function addNamespace(ns:*):XML;
        public native function appendChild(child:*):XML;
        public native function childIndex():int;
        public native function inScopeNamespaces():Array;
        public native function insertChildAfter(child1:*, child2:*):*;
        public native function insertChildBefore(child1:*, child2:*):*;
        public native function nodeKind():String;
        public native function _namespace(prefix:*, argc:int):*;
        public native function localName():Object;
        public native function namespaceDeclarations():Array;
        public native function prependChild(value:*):XML;
        public native function removeNamespace(ns:*):XML;
        public native function replace(propertyName:*, value:*):XML;
        public native function setChildren(value:*):XML;
        public native function setLocalName(name:*):void;
        public native function setName(name:*):void;
        public native function setNamespace(ns:*):void;

        public function XMLList(value:* = void 0)
        {
        }

        public function namespace(prefix:* = null):*
        {
            return _namespace(prefix, arguments.length);
        }

        public function valueOf():XMLList
        {
            return this;
        }
    }

    [Native(cls="QNameClass", instance="QNameObject", gc="exact", methods="auto", construct="override")]
    public final class QName
    {
        public static const length:int = 2;

        public native function get localName():String;
        public native function get uri():*;

        public function QName(namespace:* = void 0, name:* = void 0)
        {
        }

        QName.prototype.toString = function():String
        {
            var q:QName = QName(this);
            if (q.uri === null)
                return "*::" + q.localName;
            return q.uri === "" ? q.localName : q.uri + "::" + q.localName;
        };
        Object._dontEnumPrototype(QName.prototype);
    }
}
