/* A library whose entry points report failure at once (E_FAIL). */
int DllRegisterServer(void) { return (int)0x80004005u; }
int DllUnregisterServer(void) { return (int)0x80004005u; }
