/* A library whose registration never ends; it has no unregistration entry point. */
#include <unistd.h>
int DllRegisterServer(void) {
  for (;;) sleep(1);
  return 0;
}
