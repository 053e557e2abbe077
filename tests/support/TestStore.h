#pragma once
// The working stores a parameterised analysis test runs on: a SQLite file, or the MariaDB test
// server of scripts/mariadb-test-server.sh.

namespace tltest {

enum class Store { Sqlite, MariaDB };

}  // namespace tltest
