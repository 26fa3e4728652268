#pragma once
// Output files of a run (the report, ...): checked or created before the run touches any
// database, so that a file that cannot be written stops the run before anything changes.
#include <string>

#include <quorvel/framework/Exception.h>

namespace selvar {

// Makes sure the run can write `path`, a file written whole at the end (a temporary file
// beside it, then renamed over it): a file can be created in its folder and the path is no
// folder. `kind` names the file in the error ("report").
// Raises OutputFileError naming the file and the reason.
void PrepareOutputFile(const std::string& path, const std::string& kind);

// "Cannot write the <kind> <path>: <reason of errno `error`>."
quorvel::Exception OutputFileError(const std::string& kind, const std::string& path, int error);

// Creates a temporary file beside `path` (".name.XXXXXX"), open for writing, and returns its
// descriptor; `temporary` receives its path. Raises OutputFileError.
int CreateTemporaryBeside(const std::string& path, const std::string& kind, std::string& temporary);

}  // namespace selvar
