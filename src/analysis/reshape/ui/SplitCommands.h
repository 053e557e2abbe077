#pragma once
// Installs the splits of tables and columns on the program: the Split By Group, Split By Date and
// Split Column dialogs by name. The automation members that run the same engines are wired by
// the program (apps/brivex).

namespace tl {

void InstallSplitCommands();

}  // namespace tl
