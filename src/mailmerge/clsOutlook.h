#pragma once
// Mail with an attachment, handed to the desktop's mail client: the message is written as an
// RFC 5322 file with MIME parts (kept in the temporary folder, so it can be attached or opened by
// hand) and given to the mail client through xdg-email, which opens a new message there.

#include <QString>

namespace tl::mm {

class clsOutlook {
 public:
  // The program that hands a message to the mail client; empty until Start finds it. A caller (a
  // test) may assign another program that takes xdg-email's arguments.
  QString olApp;

  // True when the program is there to hand messages over; the mail client itself starts only
  // when a message is handed to it.
  bool Start(bool bVisible = true);
  // The mail client shows itself when a message reaches it; nothing to do before.
  void Show(bool bVisible = true) { (void)bVisible; }
  // True only when the message reached the mail client (the hand-over program succeeded). A named
  // attachment that cannot be read sends nothing.
  bool SendAttachmentTo(const QString& recipient = QString(), const QString& Subject = QString(), const QString& msg = QString(),
                        const QString& Attachment = QString());

  // The .eml file of the last SendAttachmentTo, and why it failed when it did.
  QString MessageFile() const { return messageFile_; }
  QString ErrorText() const { return error_; }

  // The message as RFC 5322 text with CR LF line ends; false with error when the attachment
  // cannot be read.
  static bool BuildMessage(const QString& recipient, const QString& subject, const QString& body, const QString& attachment,
                           QByteArray& out, QString& error);

 private:
  QString messageFile_;
  QString error_;
};

}  // namespace tl::mm
