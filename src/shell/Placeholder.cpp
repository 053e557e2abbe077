// Placeholder until the first shell source lands; delete when a real source exists.
namespace tl { int ShellPlaceholder() { return 0; } }
