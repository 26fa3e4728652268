# Sourced by scripts: a throwaway PostgreSQL server on a free loopback port, and a private
# unixODBC configuration in which the driver "SQL Server" is psqlODBC.
#
#   testserver_start DIR   start it; exports the variables below and writes DIR/env.sh
#   testserver_stop DIR    stop it (safe to call twice, or when start failed half-way)
#   testserver_sqlserver2008 DB
#                          make database DB refuse "- number" on date and timestamptz as
#                          today's SQL Server does (sqlserver2008.sql beside this file)
#
# Exported: ODBCSYSINI ODBCINI PGHOST PGPORT SELVAR_PG_PORT SELVAR_PG_USER
#           SELVAR_PG_PASSWORD SELVAR_PG_BIN SELVAR_PG_SOCKET SELVAR_TEST_DIR

testserver_pgbin() {
  local d
  d=$(ls -d /usr/lib/postgresql/*/bin 2>/dev/null | sort -V | tail -n 1)
  [ -n "$d" ] || { echo "testserver: PostgreSQL server binaries not found" >&2; return 1; }
  echo "$d"
}

testserver_free_port() {
  local p
  for _ in $(seq 1 200); do
    p=$(( 20000 + RANDOM % 20000 ))
    if ! (exec 3<>"/dev/tcp/127.0.0.1/$p") 2>/dev/null; then echo "$p"; return 0; fi
  done
  return 1
}

# Runs a server-side command as the postgres user when we are root (initdb refuses root).
testserver_as_owner() {
  if [ "$(id -u)" -eq 0 ]; then runuser -u postgres -- "$@"; else "$@"; fi
}

testserver_start() {
  local dir=$1 pgbin port
  pgbin=$(testserver_pgbin) || return 1
  port=$(testserver_free_port) || { echo "testserver: no free port" >&2; return 1; }
  mkdir -p "$dir/sock"
  if [ "$(id -u)" -eq 0 ]; then chown -R postgres "$dir"; fi
  testserver_as_owner "$pgbin/initdb" -D "$dir/data" -U postgres -E UTF8 --locale=C.UTF-8 \
    --auth-local=trust --auth-host=scram-sha-256 --no-sync >"$dir/initdb.log" 2>&1 ||
    { cat "$dir/initdb.log" >&2; return 1; }
  cat >>"$dir/data/postgresql.conf" <<CONF
listen_addresses = '127.0.0.1'
fsync = off
synchronous_commit = off
full_page_writes = off
timezone = 'UTC'
max_connections = 200
CONF
  testserver_as_owner "$pgbin/pg_ctl" -D "$dir/data" -l "$dir/server.log" -w \
    -o "-p $port -k $dir/sock" start >/dev/null || { cat "$dir/server.log" >&2; return 1; }
  echo "$port" >"$dir/port"

  local psql=(psql -X -q -v ON_ERROR_STOP=1 -h "$dir/sock" -p "$port" -U postgres)
  "${psql[@]}" -d template1 >/dev/null <<'SQL' || return 1
CREATE FUNCTION public.ts_minus_days(timestamp, integer) RETURNS timestamp
  LANGUAGE sql IMMUTABLE STRICT AS 'SELECT $1 - $2 * interval ''1 day''';
CREATE FUNCTION public.tstz_minus_days(timestamptz, integer) RETURNS timestamptz
  LANGUAGE sql STABLE STRICT AS 'SELECT $1 - $2 * interval ''1 day''';
CREATE OPERATOR public.- (LEFTARG = timestamp,   RIGHTARG = integer, FUNCTION = public.ts_minus_days);
CREATE OPERATOR public.- (LEFTARG = timestamptz, RIGHTARG = integer, FUNCTION = public.tstz_minus_days);
SQL
  "${psql[@]}" -d postgres >/dev/null <<'SQL' || return 1
CREATE ROLE selvar LOGIN SUPERUSER PASSWORD 'selvar-test-pw';
CREATE DATABASE db1 OWNER selvar;
CREATE DATABASE db2 OWNER selvar;
CREATE DATABASE db3 OWNER selvar;
SQL

  local odbcdir=/usr/lib/x86_64-linux-gnu/odbc
  cat >"$dir/odbcinst.ini" <<INI
[SQL Server]
Description     = psqlODBC standing in for SQL Server
Driver          = $odbcdir/psqlodbcw.so
UseDeclareFetch = 1
Fetch           = 100

[PostgreSQL Unicode]
Description     = PostgreSQL ODBC driver (Unicode)
Driver          = $odbcdir/psqlodbcw.so
UseDeclareFetch = 1
Fetch           = 100

[SQLite3]
Description     = SQLite3 ODBC driver
Driver          = $odbcdir/libsqlite3odbc.so

[FreeTDS]
Description     = FreeTDS ODBC driver
Driver          = $odbcdir/libtdsodbc.so
INI
  cat >"$dir/odbc.ini" <<INI
[selvar_db1]
Description = first test database
Driver      = SQL Server
Servername  = 127.0.0.1
Port        = $port
Database    = db1

[selvar_db2]
Description = second test database
Driver      = SQL Server
Servername  = 127.0.0.1
Port        = $port
Database    = db2

[pg_unicode]
Driver      = PostgreSQL Unicode
Servername  = 127.0.0.1
Port        = $port
Database    = db1

[sqlite_sys]
Driver      = SQLite3
Database    = $dir/sqlite_sys.db
INI
  cat >"$dir/user-odbc.ini" <<INI
[user_db3]
Driver      = SQL Server
Servername  = 127.0.0.1
Port        = $port
Database    = db3

[user_sqlite]
Driver      = SQLite3
Database    = $dir/user_sqlite.db
INI
  if [ "$(id -u)" -eq 0 ]; then chown root "$dir"/*.ini; fi

  cat >"$dir/env.sh" <<ENV
export ODBCSYSINI='$dir'
export ODBCINI='$dir/user-odbc.ini'
export PGHOST=127.0.0.1
export PGPORT=$port
export SELVAR_PG_PORT=$port
export SELVAR_PG_USER=selvar
export SELVAR_PG_PASSWORD=selvar-test-pw
export SELVAR_PG_BIN='$pgbin'
export SELVAR_PG_SOCKET='$dir/sock'
export SELVAR_TEST_DIR='$dir'
ENV
  # shellcheck disable=SC1091
  . "$dir/env.sh"
}

testserver_sqlserver2008() {
  psql -X -q -v ON_ERROR_STOP=1 -h "$SELVAR_PG_SOCKET" -p "$PGPORT" -U postgres -d "$1" \
    -f "$(dirname "${BASH_SOURCE[0]}")/sqlserver2008.sql" >/dev/null
}

testserver_stop() {
  local dir=$1 pgbin
  [ -f "$dir/data/postmaster.pid" ] || return 0
  pgbin=$(testserver_pgbin) || return 0
  testserver_as_owner "$pgbin/pg_ctl" -D "$dir/data" -m fast -w stop >/dev/null 2>&1 || true
}
