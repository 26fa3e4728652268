#pragma once
// A private driver-manager configuration for the whole test process. The driver manager
// reads ODBCSYSINI once per process, so the folder is chosen before the first test and the
// files in it are rewritten by the tests that need other data sources. The drivers of the
// configuration in force at start-up are copied into it, so DSN-less connections keep working.
#include <string>

namespace quorvel {

namespace PrivateOdbcConfig {
// Creates the folder (once) and points ODBCSYSINI and ODBCINI at it.
void Install();
// Replaces the system (odbc.ini) or user data-source file with `text`.
void WriteSystemDsns(const std::string& text);
void WriteUserDsns(const std::string& text);
}  // namespace PrivateOdbcConfig

}  // namespace quorvel
