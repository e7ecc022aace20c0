package {
}
// exit: 1
// A VM error nobody catches ends the run with its text on stderr.
print("before");
var o:Object = null;
print(o.x);
print("not reached");
