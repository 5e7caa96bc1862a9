/*
 * Detects Wine by an export of ntdll.dll, looked up once and then remembered.
 */
#include "platform/windows/wine.h"

bool running_under_wine() {
    static const bool under_wine = [] {
        HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
        return ntdll != nullptr && GetProcAddress(ntdll, "wine_get_version") != nullptr;
    }();
    return under_wine;
}
