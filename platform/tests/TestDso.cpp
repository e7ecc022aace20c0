// Loaded at run time by the library tests.
extern "C" int vireoTestDsoAnswer()
{
    return 42;
}
