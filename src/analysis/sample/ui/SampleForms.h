#pragma once
// Installs the Sampling dialog ("frmRandomSample") on the program, opened by name by the main
// window's Sample Rows command. Its planners are opened by the dialog itself.

namespace tl {

void InstallSampleForms();

}  // namespace tl
