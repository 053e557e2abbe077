/* A library that loads and whose entry points succeed. */
int DllRegisterServer(void) { return 0; }
int DllUnregisterServer(void) { return 0; }
