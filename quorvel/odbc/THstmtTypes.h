#pragma once
// Option and event types of the statement component.
#include <sqltypes.h>

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

namespace quorvel {

class TComponent;

// Bytes that Bind and BindArray send as a binary parameter (text is sent as characters).
struct TBinary {
  std::string_view Bytes;
};

// How long parameters are sent: detected from the driver, always in parts, always whole.
enum TBlobPlacement { bpDetect, bpByParts, bpByExec };
// Whether storing an empty text into a column makes it NULL.
enum TEmptyToNull { enNever, enAlways, enIfNullable };
// Blank trimming of column values converted to and from text.
enum TStringTrimming { stTrimNone, stTrimTrailing, stTrimLeading, stTrimBoth };
// How RowCount counts the rows of a query.
enum TRowCountMethod { rcFunction, rcSelect, rcTraverse, rcCustom };

// Row operations after which an operation that affected no row is an error (bit mask).
enum TNoRowsAffectedFlag : unsigned { nrByInsert = 1, nrByUpdate = 2, nrByDelete = 4, nrByRefresh = 8 };
using TNoRowsAffected = unsigned;

// Pending operation of a buffered row (low four bits of its row flags); the same numbers are
// the operation codes passed to OnStatement.
enum TRowOperation : SQLUSMALLINT { roUpdate = 1, roDelete = 2, roRefresh = 4, roInsert = 8 };

// Confirms a row operation; false cancels it.
using TConfirmEvent = std::function<bool(TComponent* sender, const std::string& defaultMsg)>;
// Lets the user rewrite a generated row-operation statement.
using TStatementEvent =
    std::function<void(TComponent* sender, SQLUSMALLINT operation, std::string& sql)>;
// Supplies the row count for rcCustom.
using TRowCountEvent = std::function<int32_t(TComponent* sender)>;

}  // namespace quorvel
