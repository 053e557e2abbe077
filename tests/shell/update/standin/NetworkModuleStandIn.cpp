// Stand-ins for the network module, for the update tests of a module the program must refuse:
// built with TL_STANDIN_OTHER_VERSION it is a module of the next interface version, whose factory
// refuses the program's number; built without, a library that exports no factory at all.
#include "shell/update/network/NetworkApi.h"

#ifdef TL_STANDIN_OTHER_VERSION
// Makes engines for tl::network::kApiVersion + 1 only, which no program of this tree asks for.
extern "C" __attribute__((visibility("default"))) tl::network::Engine* tl_network_create_engine(int /*apiVersion*/) {
  return nullptr;
}
#else
extern "C" __attribute__((visibility("default"))) int tl_network_standin_without_factory() { return 0; }
#endif
