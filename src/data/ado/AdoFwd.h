#pragma once
// The recordset layer's classes by name only, for headers that hand them around without using
// them (Ado.h has the definitions).

namespace tl::ado {

class Connection;
class MemoryRecordset;
class Recordset;

}  // namespace tl::ado
