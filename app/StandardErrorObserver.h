#pragma once
// A correction run followed on standard error, as a journal reads it: each log line at once,
// and a line when each company starts and ends. Control characters
// in names (of companies, tables, columns) become '?', so no line moves a terminal's cursor
// or colours it.
#include <string>

#include "app/RunObserver.h"

namespace selvar {

class TStandardErrorObserver : public TRunObserver {
 public:
  void CompanyStarted(const TCompanyProgress& company) override;
  void CompanyEnded(const TCompanyProgress& company) override;
  void LogLine(const std::string& utf8) override;
};

// `utf8` with every C0 and C1 control character and DEL replaced by '?'.
std::string PrintableLine(const std::string& utf8);

}  // namespace selvar
