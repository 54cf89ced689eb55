// The library's own identity, readable by tools that load it.
extern "C" __attribute__((visibility("default"))) const char* kmctrl_module_version()
{
    return "0.1.0";
}
