/* A library that cannot load: it needs a function no library provides. */
extern int tlupdtest_function_nobody_defines(void);
int DllRegisterServer(void) { return tlupdtest_function_nobody_defines(); }
