#pragma once
// A failed ODBC call with every diagnostic record of the failing handle.
//
// Copies share one state. When the last copy is released (after the handler that caught it
// has finished), the connection-loss step runs, exactly once: if a record's SQLSTATE begins
// with "08", the source's connection is terminated quietly and the error checker's
// OnConnectionLoss is called.
#include <sqltypes.h>

#include <memory>
#include <vector>

#include <quorvel/odbc/EQuorvel.h>
#include <quorvel/odbc/TErrorRec.h>

namespace quorvel {

class THbase;

class EODBC : public EQuorvel {
 public:
  // An empty list gets the record "Unable to Retrieve ODBC Error". The message is the text
  // of record 0.
  EODBC(THbase* source, SQLRETURN retCode, std::vector<TErrorRec> errors);

  // The object whose call failed; null once that object is gone.
  THbase* Source() const;
  SQLRETURN RetCode() const { return retCode_; }
  // Every record, in the driver's order (for range-for); never empty.
  const std::vector<TErrorRec>& Errors() const;
  // The first record, whose text is the message, wherever the record cursor stands:
  //   catch (const EODBC& e) { if (e.First().SqlState == "23505") ... }
  const TErrorRec& First() const { return Errors().front(); }
  int Count() const { return static_cast<int>(Errors().size()); }

  // Navigation over the records. ErrorIndex is 0 after construction; NextError stops at
  // Count, PriorError at -1, each returning whether the index is still in range.
  int ErrorIndex() const { return errorIndex_; }
  void FirstError();
  bool NextError();
  bool PriorError();
  // The current record's fields; an index out of range raises EListError.
  const std::string& SqlState() const;
  SQLINTEGER NativeError() const;
  const std::string& ErrorMsg() const;

  // Whether a record reports a lost connection (SQLSTATE class "08").
  bool ConnectionLost() const;
  // Drops the connection-loss step for every copy (an error that was never raised).
  void Disarm();

 private:
  struct TState;
  const TErrorRec& Current() const;
  std::shared_ptr<TState> state_;
  SQLRETURN retCode_;
  int errorIndex_ = 0;
};

}  // namespace quorvel
