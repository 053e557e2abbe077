#pragma once
// src/shared/lazy (tl_lazy, and one stub library tl_lazy_<lib> per C library, listed in this
// folder's CMakeLists.txt): libxlsxwriter, libzip, shapelib, libodbc and libgcab (with the gio
// and gobject calls of tl_cab) are loaded at their first call instead of by the loader at every
// start.
// cmake/LazyLibrary.cmake (tl_lazy_library, generator cmake/lazy-library.py) makes each stub
// library: a hidden x86-64 trampoline for every function the library exports; data symbols are
// not stubbed. Every target that calls such a library links its tl_lazy_<lib>, tests too, so they
// go through the same stubs. -DTL_LAZY_LIBS=OFF, or another machine than x86-64, links the real
// libraries. libchm, SQLite, expat and glib are linked as they are.
//
// A C library loaded when its first function is called instead of at the program's start.
// cmake/LazyLibrary.cmake makes a stub library of every function a shared library exports; each
// function's slot starts at a resolver entry that calls Library::resolve, which loads the library
// once (dlopen), looks the function up (dlsym) and stores its address in the slot, so that the
// next calls jump straight to it. No Qt here: the stubs are linked by Qt-free libraries (tl_cab).
#include <cstddef>
#include <mutex>

namespace tl::lazy {

struct Library {
  const char* soname;
  const char* const* names;  // names[i] is the function of slots[i]
  void** slots;
  std::size_t count;
  std::once_flag opened{};
  void* handle = nullptr;

  // The address of the function of `slot`, stored into the slot. A library or function that
  // cannot be found is a broken installation: the message goes to the error stream and the
  // program aborts (the caller has no way on without the function it called).
  void* resolve(void** slot) noexcept;
};

}  // namespace tl::lazy
