#pragma once
// How the last dialog a main window's DoForm opened by name started, for start-up, which tells
// when the dialog its command line names could not start. User-interface thread only.

namespace tl {

// Started: the dialog started (or was open already); Refused: its Initialize refused it (the
// dialog has said why, or left it unsaid); Unavailable: the dialog is not part of this build, or
// no dialog of that name exists (said in the status bar, or the "Unable to load form" box).
enum class FormStart { Started, Refused, Unavailable };

FormStart LastFormStart();
// Sets what LastFormStart answers (DoForm does at each step; start-up before its dialog).
void NoteFormStart(FormStart start);

}  // namespace tl
