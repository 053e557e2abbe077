#include "shell/update/UpdateTransfer.h"

#include <QFile>

#include "shared/BuildTree.h"
#include "shared/ProgramModule.h"
#include "shell/update/UpdatePage.h"

namespace tl {

namespace {

// A new engine of the network module, or nullptr with why in *why.
std::unique_ptr<network::Engine> NewNetworkEngine(QString* why) {
  const ProgramModuleFunction& module =
      LoadProgramModule(NetworkModulePath(), network::kCreateEngineSymbol, QStringLiteral("the network module"));
  if (!module.function) {
    *why = module.error;
    return nullptr;
  }
  const auto create = reinterpret_cast<network::CreateEngineFunction>(module.function);
  std::unique_ptr<network::Engine> engine(create(network::kApiVersion));
  if (!engine) *why = QStringLiteral("the network module is of another version");
  return engine;
}

}  // namespace

QString NetworkModulePath() {
  return ProgramModulePath("TL_NETWORK_MODULE", QStringLiteral("libtl_network.so"), BuildTreeNetworkModule());
}

UpdateTransfer::UpdateTransfer(QObject* parent) : QObject(parent) {}

UpdateTransfer::~UpdateTransfer() {
  get_.reset();  // quietly
  if (file_) {
    file_->close();
    if (busy_) QFile::remove(target_);
  }
}

void UpdateTransfer::Start(const QString& address, const QString& targetFile, bool textMode, int timeoutMs) {
  // A transfer still running is dropped quietly: its caller has moved on.
  get_.reset();
  if (file_) {
    file_->close();
    if (busy_) QFile::remove(target_);
    file_.reset();
  }

  ++starts_;
  address_ = address;
  target_ = targetFile;
  textMode_ = textMode;
  busy_ = true;
  ok_ = false;
  failed_ = false;
  received_ = 0;
  chunks_ = 0;
  error_.clear();

  file_ = std::make_unique<QFile>(targetFile);
  if (!file_->open(QIODevice::WriteOnly | QIODevice::Truncate)) return FailLater(QStringLiteral("Cannot write ") + targetFile);
  if (!IsWebAddress(address)) return FailLater(QStringLiteral("Not a web address: ") + address);
  if (!engine_) {
    QString why;
    engine_ = NewNetworkEngine(&why);
    if (!engine_) return FailLater(QStringLiteral("The download cannot be started: ") + why);
  }
  get_.reset(engine_->StartGet(address, timeoutMs, this));
  emit Requesting();
}

void UpdateTransfer::Cancel() {
  if (!busy_) return;
  Fail(QStringLiteral("Cancelled"));
  // Ended follows and completes the transfer as failed; one that failed before it reached the
  // network completes from the event loop already.
  if (get_) get_->Cancel();
}

void UpdateTransfer::Received(const QByteArray& data, qint64 bytesSoFar) {
  if (failed_ || data.isEmpty()) return;
  ++chunks_;
  received_ = bytesSoFar;
  const QByteArray out = textMode_ ? UpdatePageTextMode(data) : data;
  if (!file_ || file_->write(out) != out.size()) {
    Fail(QStringLiteral("Cannot write ") + target_);
    get_->Cancel();
    return;
  }
  emit Receiving(chunks_, received_);
}

void UpdateTransfer::Ended(bool ok, const QString& error) {
  if (!ok) Fail(error);
  if (!failed_ && file_ && !file_->flush()) Fail(QStringLiteral("Cannot write ") + target_);
  get_.reset();
  Complete(!failed_);
}

void UpdateTransfer::Fail(const QString& text) {
  if (failed_) return;
  failed_ = true;
  error_ = text;
}

void UpdateTransfer::FailLater(const QString& text) {
  Fail(text);
  // Finished always comes from the event loop, as it does for a transfer that ran; a later Start
  // has taken over from this one when its number has moved on.
  QMetaObject::invokeMethod(this, [this, start = starts_] {
    if (start == starts_ && busy_) Complete(false);
  }, Qt::QueuedConnection);
}

void UpdateTransfer::Complete(bool ok) {
  if (file_) {
    file_->close();
    file_.reset();
  }
  if (!ok) QFile::remove(target_);
  busy_ = false;
  ok_ = ok;
  emit Finished(ok);
}

}  // namespace tl
