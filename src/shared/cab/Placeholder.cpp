// Placeholder until the cabinet module lands; delete when CabArchive.cpp exists.
namespace tl { int CabPlaceholder() { return 0; } }
