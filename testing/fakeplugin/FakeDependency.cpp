// A library the dependent variant of the fake plug-in imports. It sits only
// beside that plug-in, so the plug-in loads only if the loader searches the
// plug-in's own folder for what it imports.
extern "C" __declspec(dllexport) int FakeDependencyValue()
{
    return 42;
}
