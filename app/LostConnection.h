#pragma once
// The message of a failure that lost the connection to the server.
#include <string>
#include <vector>

#include <quorvel/odbc/TErrorRec.h>

namespace selvar {

// The driver's texts with the loss of the connection first ("The connection is down",
// "terminating connection ...", SQLSTATE 08... or 57P...), then the others, joined by "; ".
// What the driver says of a lookup that the lost connection kept it from making ("Table not
// found") is left out: the table was never looked up.
std::string LostConnectionMessage(const std::vector<quorvel::TErrorRec>& records);

}  // namespace selvar
