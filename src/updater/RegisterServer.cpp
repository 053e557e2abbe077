#include "updater/RegisterServer.h"

#include <QFile>

#include <dlfcn.h>

#include <chrono>
#include <cstring>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

namespace tl::updater {

namespace {

struct WorkerState {
  std::mutex mutex;
  std::condition_variable finished;
  bool done = false;
  bool abandoned = false;  // the caller stopped waiting: the library must stay loaded
  bool loaded = false;
  bool succeeded = false;
};

using EntryPoint = int (*)();

void RunWorker(const std::shared_ptr<WorkerState>& state, const std::string& path, const char* entryName) {
  void* handle = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  bool ok = false;
  if (handle) {
    void* symbol = ::dlsym(handle, entryName);
    if (!symbol) {
      ok = true;
    } else {
      EntryPoint entry = nullptr;
      static_assert(sizeof(entry) == sizeof(symbol));
      std::memcpy(&entry, &symbol, sizeof(entry));
      ok = entry() >= 0;
    }
  }
  std::lock_guard<std::mutex> lock(state->mutex);
  state->loaded = handle != nullptr;
  state->succeeded = ok;
  state->done = true;
  // A caller that gave up has already reported failure; the library stays loaded either way
  // then, since anything it started may still be running.
  if (handle && !state->abandoned) ::dlclose(handle);
  state->finished.notify_all();
}

}  // namespace

bool RegisterServerThread(const QString& path, bool bRegister, int timeoutMs) {
  if (path.isEmpty()) return false;
  auto state = std::make_shared<WorkerState>();
  const std::string file = QFile::encodeName(path).toStdString();
  // dlopen searches the library path for a bare name; a name from a script means a file.
  const std::string target = file.find('/') == std::string::npos ? "./" + file : file;
  const char* entryName = bRegister ? "DllRegisterServer" : "DllUnregisterServer";
  try {
    std::thread worker(RunWorker, state, target, entryName);
    worker.detach();
  } catch (const std::system_error&) {
    return false;
  }
  std::unique_lock<std::mutex> lock(state->mutex);
  if (!state->finished.wait_for(lock, std::chrono::milliseconds(timeoutMs), [&] { return state->done; })) {
    state->abandoned = true;
    return false;
  }
  return state->loaded && state->succeeded;
}

}  // namespace tl::updater
