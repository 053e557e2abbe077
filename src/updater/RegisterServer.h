#pragma once
// The check behind the update script's "reg" and "unreg" lines. Nothing is registered on this
// platform: the library is loaded (dlopen) on a worker thread of its own and, when it exports
// the entry point "DllRegisterServer" (registering) or "DllUnregisterServer" (unregistering),
// that function (int, no arguments) is run there. The caller waits for the worker at most
// timeoutMs.
//
// True only when the library loaded and its entry point, if it has one, returned a success code
// (zero or more) in time. A worker still running after the time-out keeps its library loaded
// for the rest of the process: unloading code that may still run would crash the updater.

#include <QString>

namespace tl::updater {

inline constexpr int kRegisterTimeoutMs = 10000;

bool RegisterServerThread(const QString& path, bool bRegister, int timeoutMs = kRegisterTimeoutMs);

}  // namespace tl::updater
