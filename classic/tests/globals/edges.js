// Edge cases of the script members of the classic globals that need no
// player, each with its expected value written from their description. Run
// after the globals by harness.js --then; every line printed is "ok NAME" or
// "FAIL NAME: got X, expected Y". A run on the real movie provides the same
// two helpers: print (one line of output) and defineNative (class, index,
// function: the behaviour a native stands in with).
// Left out here, because node and the classic interpreter differ in them:
// typeof null ("object" under node), == between objects and primitives
// through the interpreter's conversions, and the movie's version as a
// function sees it (_root stands in with version 9).
function check(name, got, expected) {
  var same = got === expected || (got !== got && expected !== expected);
  print((same ? "ok " : "FAIL ") + name + (same ? "" : ": got " + got + ", expected " + expected));
}

// Broadcasters.
var b = new Object();
AsBroadcaster.initialize(b);
var l1 = new Object(), l2 = new Object();
b.addListener(l1);
b.addListener(l2);
b.addListener(l1);
check("listener added twice is listed once, at the end", b._listeners.length + ":" + (b._listeners[1] === l1), "2:true");
check("removing an unlisted object", b.removeListener(new Object()), false);
check("removing a listed object", b.removeListener(l2), true);
AsBroadcaster.initialize(b);
check("initialize replaces the listeners", b._listeners.length, 0);

// Errors.
check("new Error().message", new Error().message, "Error");
check("new Error(undefined).message", new Error(undefined).message, "Error");
check("new Error(null).message", new Error(null).message, null);
check("Error toString", new Error("boom").toString(), "boom");

// Context menus.
var f = function () {};
var item = new ContextMenuItem("a", f, null, null, null);
check("null item defaults", item.separatorBefore + "," + item.enabled + "," + item.visible, "false,true,true");
item = new ContextMenuItem("a", f, 0, 0, 0);
check("zero item values kept", item.separatorBefore + "," + item.enabled + "," + item.visible, "0,0,0");
var menu = new ContextMenu(f);
menu.customItems.push(new ContextMenuItem("x", f));
var copy = menu.copy();
check("copy shares builtInItems", copy.builtInItems === menu.builtInItems, true);
check("copy copies items", copy.customItems[0] !== menu.customItems[0] && copy.customItems[0].caption === "x", true);
copy.hideBuiltInItems();
check("hideBuiltInItems on a copy leaves the source", menu.builtInItems.save, true);
check("hidden items have no print entry", copy.builtInItems.print, undefined);
copy = menu.copy();
copy.builtInItems.print = false;
check("a shared entry changes the source", menu.builtInItems.print, false);

// Movie-clip URL methods.
var mc = MovieClip.prototype;
check("meth GET", mc.meth("GET"), 1);
check("meth Post", mc.meth("Post"), 2);
check("meth put", mc.meth("put"), 0);

// System.Product.
var paths = [];
defineNative(2201, 3, function (product, name, url, path) {
  paths.push(path);
  return "downloaded";
});
var p = new System.Product("tool");
check("validate a/b", p.validate("a/b"), false);
check("validate empty", p.validate(""), true);
check("download with folders", p.download("u", "p", ["x", "y"]) + " " + paths[0], "downloaded x/y/p");
check("download with an invalid folder", p.download("u", "p", ["x", "a b"]), false);

// Request headers.
addRequestHeader("A", 5);
check("a number value stores nothing", _customHeaders.length, 0);
addRequestHeader(["a", "1", "b"]);
check("an array of three strings stores one pair", _customHeaders.join(","), "a,1");
clearRequestHeaders();
addRequestHeader("c", "2");
check("after clearing a new list starts", _customHeaders.join(","), "c,2");
var xml = new XML();
var loaded = [];
xml.onLoad = function (ok) { loaded.push(ok); };
xml.onData(undefined);
check("XML onData(undefined)", loaded.join(",") + ":" + xml.loaded, "false:undefined");

// LoadVars text.
var lv = new LoadVars();
lv.a = 1;
lv.b = "x y";
check("LoadVars toString", lv.toString(), "a=1&b=x%20y");

// Style sheets with a stand-in TextFormat.
var css = new TextField.StyleSheet();
css.update = function () {};
css.setStyle("n", 5);
check("a number style stores nothing", css._css.n, undefined);
var tf = css.transform({fontSize: "0"});
check("fontSize 0 leaves size unset", tf.size, undefined);
check("a missing kerning gives NaN", tf.kerning, NaN);
tf = css.transform({textDecoration: "underline", fontWeight: "bold", marginLeft: "4px"});
check("underline, bold and margin", tf.underline + "," + tf.bold + "," + tf.leftMargin, "true,true,4");

// NetStream commands.
var sent = [];
defineNative(2101, 202, function () {
  sent.push(Array.prototype.slice.call(arguments, 1).join(","));
});
var ns = NetStream.prototype;
ns.play("clip");
ns.play("clip", 2);
check("play with one and two arguments", sent.join(";"), "play,,clip;play,,clip,2000");

// Shared objects.
defineNative(2106, 202, function () { return null; });
defineNative(2106, 204, function () { return false; });
check("getLocal refused", SharedObject.getLocal("n"), null);

// Geometry.
var R = vireo.geom.Rectangle, P = vireo.geom.Point, M = vireo.geom.Matrix;
var r = new R();
check("empty rectangle", r.x + "," + r.y + "," + r.width + "," + r.height + "," + r.isEmpty(), "0,0,0,0,true");
r = new R(1);
check("one argument", r.y + "," + r.isEmpty(), "undefined,true");
r = new R(0, 0, 10, 10);
r.left = 4;
check("set left", r.toString(), "(x=4, y=0, w=6, h=10)");
r = new R(0, 0, 10, 10);
r.right = 4;
check("set right", r.toString(), "(x=0, y=0, w=4, h=10)");
r = new R(0, 0, 10, 10);
check("contains edges", r.contains(10, 10) + "," + r.contains(0, 0), "false,true");
check("touching rectangles do not intersect", new R(0, 0, 10, 10).intersection(new R(10, 0, 5, 5)).toString(), "(x=0, y=0, w=0, h=0)");
check("union with an empty rectangle", new R().union(new R(1, 2, 3, 4)).toString(), "(x=1, y=2, w=3, h=4)");
check("interpolate midpoint", P.interpolate(new P(0, 0), new P(10, 20), 0.5).toString(), "(x=5, y=10)");
var pt = new P(0, 0);
pt.normalize(1);
check("normalize of the origin", pt.toString(), "(x=0, y=0)");
check("distance", P.distance(new P(3, 4), new P(0, 0)), 5);
var m = new M(1, 2, 2, 4, 5, 6);
m.invert();
check("invert of a singular matrix", m.toString(), "(a=1, b=0, c=0, d=1, tx=0, ty=0)");
m = new M();
m.createBox(2, 2);
check("createBox(2, 2)", m.toString(), "(a=2, b=0, c=0, d=2, tx=0, ty=0)");
m.createGradientBox(1638.4, 1638.4);
check("createGradientBox", m.a + "," + m.d + "," + m.tx + "," + m.ty, "1,1,819.2,819.2");
check("identity toString", new M().toString(), "(a=1, b=0, c=0, d=1, tx=0, ty=0)");
m = new M(2, 0, 0, 4, 10, 20);
m.invert();
check("invert of a scale", m.toString(), "(a=0.5, b=0, c=0, d=0.25, tx=-5, ty=-5)");

// ExternalInterface texts, with stand-in natives.
var EI = vireo.external.ExternalInterface;
var scripts = [], requests = [];
defineNative(14, 100, function () { return true; });
defineNative(14, 0, function () {});
defineNative(14, 1, function () { return null; });
defineNative(14, 3, function (s) { scripts.push(s); return null; });
defineNative(14, 4, function (s) { requests.push(s); return null; });
defineNative(14, 5, function (s) { return s; });
defineNative(14, 6, function (s) { return s; });
defineNative(14, 7, function (s) { return s; });
// (Replies are parsed by the XML natives, which have no stand-in: no reply here.)
check("call without a reply", EI.call("f"), null);
check("script text", scripts[0], "try { __vireo__toXML(f()) ; } catch (e) { \"<undefined/>\"; }");
check("call request", requests[0], "<invoke name=\"f\" returntype=\"xml\"><arguments></arguments></invoke>");
check("values in XML", EI._toXML([1, "a", true, null]), "<array><property id=\"0\"><number>1</number></property><property id=\"1\"><string>a</string></property><property id=\"2\"><true/></property><property id=\"3\"><null/></property></array>");
check("nested array in JS form", EI._toJS({k: [1, "s"]}), "({k:[1,\"s\"]})");
