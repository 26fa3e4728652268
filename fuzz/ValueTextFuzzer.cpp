// Statement texts and buffered values from untrusted bytes: the token translator, the
// counting rewrite and every conversion between text and C-type values.
#include <sqlext.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include <quorvel/odbc/CountStatement.h>
#include <quorvel/odbc/EQuorvel.h>
#include <quorvel/odbc/ParamTokens.h>
#include <quorvel/odbc/ValueText.h>

using namespace quorvel;

namespace {
const SQLSMALLINT kTypes[] = {SQL_C_CHAR,     SQL_C_BINARY,        SQL_C_FLOAT,    SQL_C_DOUBLE,
                              SQL_C_SLONG,    SQL_C_ULONG,         SQL_C_SSHORT,   SQL_C_USHORT,
                              SQL_C_STINYINT, SQL_C_UTINYINT,      SQL_C_BIT,      SQL_C_SBIGINT,
                              SQL_C_UBIGINT,  SQL_C_TYPE_DATE,     SQL_C_TYPE_TIME, SQL_C_TYPE_TIMESTAMP,
                              SQL_C_LONG,     SQL_C_DEFAULT};
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2) return 0;
  SQLSMALLINT cType = kTypes[data[0] % (sizeof kTypes / sizeof kTypes[0])];
  size_t bufferSize = data[1] % 40;
  std::string_view text(reinterpret_cast<const char*>(data + 2), size - 2);

  std::vector<std::string> names;
  try {
    TranslateParamTokens(text, names);
  } catch (const EQuorvel&) {
  }
  CountStatement(text);

  // Exactly the buffer's size on the heap, so that a write past it is seen.
  std::vector<char> buffer(text.begin(), text.begin() + std::min(text.size(), bufferSize));
  buffer.resize(bufferSize);
  char* p = bufferSize ? buffer.data() : nullptr;
  TextToCValue(cType, text, p, bufferSize);
  if (bufferSize) {
    CValueText(cType, p, bufferSize);
    CValueDouble(cType, p, bufferSize);
    CValueInteger(cType, p, bufferSize);
    CValueInt64(cType, p, bufferSize);
    CValueTimeStamp(cType, p, bufferSize);
  }
  double d;
  int64_t n;
  TextToDouble(text, d);
  TextToInt64(text, n);
  if (size >= 10) {
    double v;
    std::memcpy(&v, data + 2, sizeof v);
    FloatText(v);
  }
  return 0;
}
