/* A library whose self-registration reports the outcome it was built with
   (REGISTER_RESULT), so both answers of the call can be seen. */
#include <windows.h>

__declspec(dllexport) HRESULT __stdcall DllRegisterServer(void) { return REGISTER_RESULT; }
