#pragma once
// Installs the criteria and query builder ("frmQuery": the Query Table command and every
// PickCriteria), the date picker its Date button opens, the SQL script window ("frmSQLScript")
// and the SQL Explorer ("frmSQL").

namespace tl {

void InstallSqlToolsForms();

}  // namespace tl
