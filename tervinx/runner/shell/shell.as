package
{
    // The test runner's own package functions. Each writes the text of its
    // arguments, joined by one space, and a newline to the standard output.
    [Native("ShellToplevel::print")]
    public native function print(...args):void;
    [Native("ShellToplevel::trace")]
    public native function trace(...args):void;
}
