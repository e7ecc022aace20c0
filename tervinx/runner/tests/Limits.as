package {
}
// exit: 1
// timeout: 1
// Runaway code: recursion past the stack limit is Error 1023; a loop past
// the timeout gets Error 1502 once, which a handler may catch, and is then
// ended by the uncatchable 1503.
function deep(n:int):int {
    return deep(n + 1) + 1;
}
try {
    deep(0);
} catch (e:Error) {
    print("caught", e.errorID);
}
var n:int = 0;
try {
    while (true)
        n++;
} catch (e:Error) {
    print("caught", e.errorID);
}
try {
    while (true)
        n++;
} catch (e:Error) {
    print("never", e.errorID);
}
