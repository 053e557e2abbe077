#pragma once
// src/shell/update/network (tl_network) is the network module, a shared module built into
// <build>/lib and installed in lib/tallomir beside the web engine's: the update check's HTTP GETs
// over Qt Network (a time-out without data, progress as bytes arrive, ok or the error text,
// cancel), behind this header (tl_network_api) and one extern "C" factory. It links Qt Core and Qt
// Network alone. UpdateTransfer (shell/update/UpdateTransfer.h) finds it through
// shared/ProgramModule.h ($TL_NETWORK_MODULE, else ../lib/tallomir beside the program, else the
// build tree's) and, without it, fails the transfer with "The download cannot be started: " and
// the reason. tl_shell has the module built first.
//
// The face of the network module (libtl_network.so) that both sides include. The program links
// no library of Qt Network (it and the libraries it pulls in, Kerberos and the proxy resolver
// among them, cost every start more than the update check is worth): UpdateTransfer loads the
// module the first time it starts a transfer and keeps it. The module links Qt alone, never one
// of our static libraries, so no global of ours exists twice. No Qt Network type appears here.
#include <QByteArray>
#include <QString>

namespace tl::network {

// Raised by bumping when a member below changes; a module of another number is refused.
inline constexpr int kApiVersion = 1;

// The name of the one function the module exports, of type CreateEngineFunction.
inline constexpr char kCreateEngineSymbol[] = "tl_network_create_engine";

// What a GET tells the one who started it, always from the event loop of the thread that started
// it, never from inside a call into the engine. The client may cancel or delete the GET from
// inside either call.
class GetClient {
 public:
  // A piece of the body as it arrived; bytesSoFar counts the body's bytes so far, this piece's
  // included. Nothing arrives after a Cancel.
  virtual void Received(const QByteArray& data, qint64 bytesSoFar) = 0;
  // The GET has ended: ok, or error says why ("code : text : address" for a server or network
  // error, the time-out included; "Incomplete transfer: n of m bytes" when the connection closed
  // before the length the server announced; "Cancelled"). Nothing follows it.
  virtual void Ended(bool ok, const QString& error) = 0;

 protected:
  ~GetClient() = default;
};

// One GET of an address. Deleting it while it runs aborts it without a word to its client. Every
// GET goes before the engine that started it.
class Get {
 public:
  virtual ~Get() = default;
  // Aborts the GET; Ended(false, "Cancelled") follows from the event loop. Nothing when it has
  // already ended.
  virtual void Cancel() = 0;
};

// The HTTP(S) transfers of one user: GUI thread only.
class Engine {
 public:
  virtual ~Engine() = default;
  // Starts a GET of address (the body as sent, no compression, never from a cache) that gives up
  // after timeoutMs without data. client must outlive the GET.
  virtual Get* StartGet(const QString& address, int timeoutMs, GetClient* client) = 0;
};

// Makes an engine, or nullptr when apiVersion is not the module's.
using CreateEngineFunction = Engine* (*)(int apiVersion);

}  // namespace tl::network
