// Placeholder until the first widget helper lands; delete when a real source exists.
namespace tl { int SharedUiPlaceholder() { return 0; } }
