// Word-processor documents as the mail merge opens them: a template or merge document is an
// outside file, and whatever it holds must come back as blocks or as a refusal with a reason.
// What was read must also survive being written out and read again.

#include "FuzzSupport.h"

#include "mailmerge/DocumentHost.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 256 * 1024) return 0;
  tlfuzz::QuietMessages();
  const QString path = tlfuzz::WriteScratch(QStringLiteral("doc.odt"), tlfuzz::Bytes(data, size));
  std::vector<tl::mm::DocBlock> blocks;
  QString error;
  if (!tl::mm::ReadOdtBlocks(path, blocks, error)) {
    if (error.isEmpty()) tlfuzz::Broken("a document refused without a reason");
    if (!blocks.empty()) tlfuzz::Broken("a refused document left blocks behind");
    return 0;
  }
  if (blocks.size() > 20000) return 0;
  const QString copy = tlfuzz::ScratchFolder() + QStringLiteral("/copy.odt");
  if (!tl::mm::WriteOdtBlocks(copy, blocks, error)) tlfuzz::Broken("blocks that were read could not be written");
  std::vector<tl::mm::DocBlock> again;
  if (!tl::mm::ReadOdtBlocks(copy, again, error)) tlfuzz::Broken("a document the program wrote could not be read back");
  return 0;
}
