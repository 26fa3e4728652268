#pragma once
// Where a company of the all-companies mode stands, and the lines that say it on standard
// error:
//   company 12/480 started: Prvo (server sql1, database firma1)
//   company 12/480 corrected: Prvo: 42 tables, 57 columns corrected, 1210 rows changed, 3.2 s
#include <cstddef>
#include <string>
#include <vector>

#include "app/ColumnOutcome.h"
#include "app/RunTarget.h"

namespace selvar {

enum class TCompanyState { Running, Corrected, Failed, Stopped };

struct TCompanyProgress {
  TRunTarget Target;
  size_t Position = 0;  // in the company table, from 1
  size_t Count = 0;     // companies in the run
  // Once it has ended:
  TCompanyState State = TCompanyState::Running;
  bool Preview = false;
  int Tables = 0;                        // tables visited
  std::vector<TColumnOutcome> Outcomes;  // of its columns
  double Seconds = 0;                    // elapsed
};

std::string CompanyStartedLine(const TCompanyProgress& company);
std::string CompanyEndedLine(const TCompanyProgress& company);

}  // namespace selvar
