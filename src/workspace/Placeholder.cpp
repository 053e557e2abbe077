// Keeps the workspace library non-empty until its first module lands.
namespace tl {}
