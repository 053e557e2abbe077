// The address sanitizer's defaults for the program's sanitized builds (linked only into those):
// the web engine's own code, not ours, trips two of its checks, and a run of the program outside
// the tests (which set ASAN_OPTIONS for it) would end with their reports. A sized delete of the
// wrong type when a page closes, inside libQt6WebEngineCore, is not checked; the leaks the web
// engine and the font configuration library leave at the end (their caches, held for the process's
// life) are suppressed by their libraries' names, so that a leak of ours is still reported. The
// environment's ASAN_OPTIONS and LSAN_OPTIONS still come after these.

extern "C" {

__attribute__((visibility("default"), used)) const char* __asan_default_options() {
  return "new_delete_type_mismatch=0";
}

__attribute__((visibility("default"), used)) const char* __lsan_default_suppressions() {
  return "leak:libQt6WebEngineCore.so\n"
         "leak:libfontconfig.so\n";
}

}  // extern "C"
