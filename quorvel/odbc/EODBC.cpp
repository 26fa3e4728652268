#include <quorvel/odbc/EODBC.h>

#include <string>

#include <quorvel/framework/TComponent.h>
#include <quorvel/framework/Trace.h>
#include <quorvel/odbc/THbase.h>
#include <quorvel/odbc/THenv.h>

namespace quorvel {

namespace {
const char* const kUnableToRetrieve = "Unable to Retrieve ODBC Error";

// SQLSTATE class "08": connection exceptions.
bool AnyConnectionLoss(const std::vector<TErrorRec>& errors) {
  for (const TErrorRec& rec : errors)
    if (rec.SqlState.compare(0, 2, "08") == 0) return true;
  return false;
}

// Terminates what a lost connection leaves behind and tells OnConnectionLoss.
void RunConnectionLoss(THbase* source, THbase* sourceTarget, bool hadSource) {
  Trace("EODBC.ConnectionLoss");
  THenv* env = EnvironmentIfAny();
  if (!env) return;  // nothing left to terminate or to tell
  TODBCError& error = env->Error();
  if (error.TerminateOnConnectionLoss() && hadSource) {
    // Once the source is gone (a statement freed as the error left its scope), its
    // connection as it was when the error was raised: never every connection of the process,
    // which would reach into those of other threads.
    THbase* target = source && !source->Destroying() ? source->ConnectionLossTarget() : sourceTarget;
    if (target && !target->Destroying()) TerminateQuietly(*target);
  }
  if (error.OnConnectionLoss) error.OnConnectionLoss(source && !source->Destroying() ? source : nullptr);
}
}  // namespace

struct EODBC::TState {
  TComponentRef<THbase> source;
  TComponentRef<THbase> target;  // the source's connection-loss target when raised
  bool hadSource = false;
  bool armed = true;
  std::vector<TErrorRec> errors;

  TState(const TState&) = delete;
  TState& operator=(const TState&) = delete;
  TState(THbase* src, std::vector<TErrorRec> list)
      : source(src),
        target(src ? src->ConnectionLossTarget() : nullptr),
        hadSource(src != nullptr),
        errors(std::move(list)) {}
  ~TState() {
    if (!armed || !AnyConnectionLoss(errors)) return;
    try {
      RunConnectionLoss(source.Get(), target.Get(), hadSource);
    } catch (...) {
      // A destructor must not throw; the tear-down is quiet anyway.
    }
  }
};

EODBC::EODBC(THbase* source, SQLRETURN retCode, std::vector<TErrorRec> errors)
    : EQuorvel(std::string()), retCode_(retCode) {
  Trace("EODBC.Create");
  if (errors.empty()) errors.push_back(TErrorRec{"", 0, kUnableToRetrieve});
  SetMessage(errors.front().ErrorMsg);
  state_ = std::make_shared<TState>(source, std::move(errors));
}

THbase* EODBC::Source() const { return state_->source.Get(); }

const std::vector<TErrorRec>& EODBC::Errors() const { return state_->errors; }

void EODBC::FirstError() {
  Trace("EODBC.FirstError");
  errorIndex_ = 0;
}

bool EODBC::NextError() {
  Trace("EODBC.NextError");
  if (errorIndex_ < Count()) {
    ++errorIndex_;
    return errorIndex_ < Count();
  }
  return false;
}

bool EODBC::PriorError() {
  Trace("EODBC.PriorError");
  if (errorIndex_ > -1) {
    --errorIndex_;
    return errorIndex_ > -1;
  }
  return false;
}

const TErrorRec& EODBC::Current() const {
  if (errorIndex_ < 0 || errorIndex_ >= Count())
    throw EListError(Format("List index out of bounds (%d)", {std::to_string(errorIndex_)}));
  return state_->errors[static_cast<size_t>(errorIndex_)];
}

const std::string& EODBC::SqlState() const { return Current().SqlState; }
SQLINTEGER EODBC::NativeError() const { return Current().NativeError; }
const std::string& EODBC::ErrorMsg() const { return Current().ErrorMsg; }

bool EODBC::ConnectionLost() const { return AnyConnectionLoss(state_->errors); }

void EODBC::Disarm() { state_->armed = false; }

}  // namespace quorvel
