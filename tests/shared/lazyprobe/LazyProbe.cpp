// Started by LazyLibraryTest: for each lazily loaded library, whether it is mapped into this
// process before any call through its stub and after the first one, a line
// "<library> <0|1 at the start> <0|1 after its first call>". The dependencies of a library
// (gio and gobject of gcab) are listed with the call that brings them.
#include <libgcab.h>
#include <shapefil.h>
#include <sql.h>
#include <xlsxwriter.h>
#include <zip.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

namespace {

bool Mapped(const std::string& library) {
  std::ifstream maps("/proc/self/maps");
  std::stringstream text;
  text << maps.rdbuf();
  return text.str().find("/" + library + ".so") != std::string::npos;
}

}  // namespace

int main() {
  struct Probe {
    std::vector<const char*> libraries;
    std::function<bool()> call;
  };
  const std::vector<Probe> probes = {
      {{"libzip"}, [] { return std::strlen(zip_libzip_version()) > 0; }},
      {{"libxlsxwriter"}, [] { return std::strlen(lxw_version()) > 0; }},
      {{"libshp"}, [] { return std::strcmp(SHPTypeName(SHPT_POINT), "Point") == 0; }},
      {{"libodbc"},
       [] {
         SQLHANDLE env = SQL_NULL_HANDLE;
         if (!SQL_SUCCEEDED(SQLAllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &env))) return false;
         return SQL_SUCCEEDED(SQLFreeHandle(SQL_HANDLE_ENV, env));
       }},
      {{"libgcab-1.0", "libgio-2.0", "libgobject-2.0"},
       [] {
         GCabFolder* folder = gcab_folder_new(GCAB_COMPRESSION_NONE);
         const bool made = folder != nullptr;
         g_object_unref(folder);
         return made;
       }},
  };
  std::vector<std::vector<bool>> before;
  for (const Probe& probe : probes) {
    before.emplace_back();
    for (const char* library : probe.libraries) before.back().push_back(Mapped(library));
  }
  for (std::size_t i = 0; i < probes.size(); ++i) {
    if (!probes[i].call()) {
      std::printf("%s: the call failed\n", probes[i].libraries.front());
      continue;
    }
    for (std::size_t j = 0; j < probes[i].libraries.size(); ++j)
      std::printf("%s %d %d\n", probes[i].libraries[j], before[i][j] ? 1 : 0, Mapped(probes[i].libraries[j]) ? 1 : 0);
  }
  return 0;
}
