/*
 * Keeps, beside the parameter list, one raw value buffer per parameter for binding and a list of
 * driver descriptions by name. SyncBuffers makes the buffers match the parameters' names and
 * types. TransferValues writes each value into its buffer in the C layout that ParamCType picks,
 * and ReadBack turns a buffer back into a parameter value. Both SyncBuffers and TransferValues
 * report whether buffer memory was made or moved. ReadStoredParams rebuilds the list from a flat
 * sequence of variants.
 */
#include <quorvel/odbc/TOEParams.h>

#include <sqlext.h>

#include <algorithm>
#include <cstring>

#include <quorvel/framework/DateTimeEncoding.h>
#include <quorvel/framework/Text.h>
#include <quorvel/odbc/EQuorvel.h>
#include <quorvel/odbc/ValueText.h>

namespace quorvel {

namespace {

// Both names are trimmed and then compared through SameText.
bool SameName(std::string_view a, std::string_view b) { return SameText(Trim(a), Trim(b)); }

template <class T>
void Put(std::vector<char>& data, T value) {
  // Needs data to hold at least sizeof value bytes; BufferSize sizes fixed kinds by their C type.
  std::memcpy(data.data(), &value, sizeof value);
}

template <class T>
T Get(const std::vector<char>& data) {
  T value{};
  // Copies at most data.size() bytes; any shorter buffer leaves the rest of the value zero.
  std::memcpy(&value, data.data(), std::min(sizeof value, data.size()));
  return value;
}

// Memo maps to SQL_C_CHAR but is excluded here, because its value lives in a stream and not in the
// zero-terminated data buffer.
bool IsText(TFieldType type) { return ParamCType(type) == SQL_C_CHAR && type != ftMemo; }

std::string ValueBytes(const Variant& value) {
  // Byte and string variants give their raw bytes; other kinds are converted to text.
  return value.Type() == TVarType::Bytes || value.Type() == TVarType::String ? value.AsBytes()
                                                                             : value.AsString();
}

}  // namespace

SQLSMALLINT ParamCType(TFieldType type) {
  switch (type) {
    case ftSmallint:
      return SQL_C_SSHORT;
    case ftInteger:
      return SQL_C_SLONG;
    case ftWord:
      return SQL_C_USHORT;
    case ftBoolean:
      return SQL_C_BIT;
    case ftFloat:
    case ftCurrency:
      return SQL_C_DOUBLE;
    case ftDate:
      return SQL_C_TYPE_DATE;
    case ftTime:
      return SQL_C_TYPE_TIME;
    case ftDateTime:
      return SQL_C_TYPE_TIMESTAMP;
    case ftBytes:
    case ftBlob:
      return SQL_C_BINARY;
    case ftLargeint:
      return SQL_C_SBIGINT;
    default:
      // Every other type, ftString and ftMemo included, is bound as character data.
      return SQL_C_CHAR;
  }
}

SQLSMALLINT DefaultSqlType(SQLSMALLINT cType) {
  switch (cType) {
    case SQL_C_SSHORT:
    case SQL_C_USHORT:
      return SQL_SMALLINT;
    case SQL_C_SLONG:
      return SQL_INTEGER;
    case SQL_C_BIT:
      return SQL_BIT;
    case SQL_C_DOUBLE:
      return SQL_DOUBLE;
    case SQL_C_SBIGINT:
      return SQL_BIGINT;
    case SQL_C_BINARY:
      return SQL_BINARY;
    case SQL_C_TYPE_DATE:
      return SQL_TYPE_DATE;
    case SQL_C_TYPE_TIME:
      return SQL_TYPE_TIME;
    case SQL_C_TYPE_TIMESTAMP:
      return SQL_TYPE_TIMESTAMP;
    default:
      // Any other C type, SQL_C_CHAR included, defaults to SQL_CHAR.
      return SQL_CHAR;
  }
}

void TOEParams::Clear() {
  TParams::Clear();
  // The descriptions in descs_ are kept; only the parameters and the buffers go.
  buffers_.clear();
}

// ---- value buffers

TOEParamBuffer* TOEParams::FindBuffer(std::string_view name) const {
  for (const auto& b : buffers_)
    if (SameName(b->name, name)) return b.get();
  return nullptr;
}

size_t TOEParams::BufferSize(std::string_view name, TFieldType type) const {
  const TOEParamDesc* desc = FindDesc(name);
  // A description counts only when its field type matches and its size is positive. Example:
  // ftString with columnSize 40 gets 41 bytes (room for the zero byte), ftBytes gets 40, and
  // either one undescribed gets 256.
  const bool described = desc && desc->fieldType == type && desc->columnSize > 0;
  switch (type) {
    case ftUnknown:
    case ftBlob:
    case ftMemo:
      // Blob and memo values are kept in the buffer's stream, so data stays small.
      return 4;
    case ftString:
      return described ? static_cast<size_t>(desc->columnSize) + 1 : 256;
    case ftBytes:
      return described ? static_cast<size_t>(desc->columnSize) : 256;
    default:
      break;
  }
  const size_t fixed = CTypeSize(ParamCType(type));
  // A C type whose size CTypeSize gives as 0 falls back to 256 bytes.
  return fixed ? fixed : 256;
}

int64_t TOEParams::OutputRoom(std::string_view name) const {
  const TOEParamDesc* desc = FindDesc(name);
  const int64_t described = desc ? desc->columnSize : 0;
  // Example: columnSize 1000 gives 65536, 200000 gives 200000, and anything over 1 MiB is treated
  // as 0 and gives 65536.
  return std::max<int64_t>(described <= (1 << 20) ? described : 0, 65536);
}

void TOEParams::MakeBuffer(const TParam& param) {
  auto b = std::make_unique<TOEParamBuffer>();
  b->name = param.Name();
  b->dataType = param.DataType();
  b->data.assign(BufferSize(param.Name(), param.DataType()), 0);
  // Only blob and memo buffers get a stream.
  if (param.DataType() == ftBlob || param.DataType() == ftMemo)
    b->stream = std::make_unique<TMemoryStream>();
  buffers_.push_back(std::move(b));
}

bool TOEParams::SyncBuffers() {
  // If any buffer's name no longer matches a parameter, every buffer is dropped and then remade
  // below.
  for (const auto& b : buffers_)
    if (!FindParam(Trim(b->name))) {
      buffers_.clear();
      break;
    }
  bool made = false;
  for (int i = 0; i < Count(); ++i) {
    const TParam& param = Items(i);
    TOEParamBuffer* b = FindBuffer(param.Name());
    // A buffer whose type still matches is kept with its contents; a changed type gets a new
    // buffer in its place.
    if (b && b->dataType == param.DataType()) continue;
    if (b)
      buffers_.erase(std::find_if(buffers_.begin(), buffers_.end(),
                                  [b](const auto& p) { return p.get() == b; }));
    MakeBuffer(param);
    made = true;
  }
  return made;
}

bool TOEParams::TransferValues() {
  bool moved = false;
  for (int i = 0; i < Count(); ++i) {
    const TParam& param = Items(i);
    TOEParamBuffer* b = FindBuffer(param.Name());
    if (!b) continue;
    // The address is compared after the write; a different address means the buffer's storage
    // moved.
    const char* before = b->Memory();
    // A null non-stream parameter keeps this SQL_NULL_DATA, because it is skipped below with its
    // old bytes untouched.
    b->length = SQL_NULL_DATA;
    if (b->stream) {
      // A value that comes back gets the room its description gives, at least 64 KiB.
      if (param.IsNull())
        b->stream->Clear();
      else
        b->stream->Assign(ValueBytes(param.Value()));
      // The length is the size of the content alone, taken before any output room is added.
      b->length = param.IsNull() ? SQL_NULL_DATA : static_cast<SQLLEN>(b->stream->Size());
      if (ReturnsValue(param.ParamType()))
        b->stream->SetSize(std::max<int64_t>(b->stream->Size(), OutputRoom(b->name)) + 1);
      if (b->Memory() != before) moved = true;
      continue;
    }
    if (param.IsNull()) continue;
    const Variant& value = param.Value();
    std::vector<char>& data = b->data;
    switch (b->dataType) {
      case ftSmallint:
        Put(data, static_cast<int16_t>(value.AsInteger()));
        break;
      case ftWord:
        Put(data, static_cast<uint16_t>(value.AsInteger()));
        break;
      case ftInteger:
        Put(data, static_cast<int32_t>(value.AsInteger()));
        break;
      case ftBoolean:
        data[0] = value.AsBoolean() ? 1 : 0;
        break;
      case ftFloat:
      case ftCurrency:
        Put(data, value.AsFloat());
        break;
      case ftLargeint:
        Put(data, static_cast<int64_t>(value.AsInteger()));
        break;
      case ftDate:
      case ftTime:
      case ftDateTime: {
        const TDateTime when = value.AsDateTime();
        int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0, msec = 0;
        DecodeDate(when, year, month, day);
        DecodeTime(when, hour, minute, second, msec);
        if (b->dataType == ftDate) {
          Put(data, SQL_DATE_STRUCT{static_cast<SQLSMALLINT>(year),
                                    static_cast<SQLUSMALLINT>(month),
                                    static_cast<SQLUSMALLINT>(day)});
        } else if (b->dataType == ftTime) {
          Put(data, SQL_TIME_STRUCT{static_cast<SQLUSMALLINT>(hour),
                                    static_cast<SQLUSMALLINT>(minute),
                                    static_cast<SQLUSMALLINT>(second)});
        } else {
          Put(data, SQL_TIMESTAMP_STRUCT{
                        static_cast<SQLSMALLINT>(year), static_cast<SQLUSMALLINT>(month),
                        static_cast<SQLUSMALLINT>(day), static_cast<SQLUSMALLINT>(hour),
                        static_cast<SQLUSMALLINT>(minute), static_cast<SQLUSMALLINT>(second),
                        static_cast<SQLUINTEGER>(msec) * 1000000u});
        }
        break;
      }
      default: {
        // Text (with its zero byte) and bytes: a value longer than its buffer gets a buffer
        // that holds it whole.
        const std::string bytes = ValueBytes(value);
        const bool text = IsText(b->dataType);
        const size_t need = bytes.size() + (text ? 1 : 0);
        // Example: a 300-character text in a 256-byte buffer needs 301 and gets a new buffer,
        // which moves its memory. A shorter value keeps the larger buffer.
        if (need > data.size()) data.assign(need, 0);
        std::memcpy(data.data(), bytes.data(), bytes.size());
        if (text) data[bytes.size()] = 0;
        // The length excludes the zero byte.
        b->length = static_cast<SQLLEN>(bytes.size());
        break;
      }
    }
    if (b->length == SQL_NULL_DATA) b->length = 0;  // fixed-size kinds
    if (b->Memory() != before) moved = true;
  }
  return moved;
}

void TOEParams::ReadBack(TParam& param) {
  TOEParamBuffer* b = FindBuffer(param.Name());
  if (!b) return;
  const std::vector<char>& data = b->data;
  // The declared type is saved first and set again at the end, so the parameter keeps it whatever
  // SetValue does.
  const TFieldType type = param.DataType();
  switch (b->dataType) {
    case ftSmallint:
      param.SetValue(Variant(static_cast<int64_t>(Get<int16_t>(data))));
      break;
    case ftWord:
      param.SetValue(Variant(static_cast<int64_t>(Get<uint16_t>(data))));
      break;
    case ftInteger:
      param.SetValue(Variant(static_cast<int64_t>(Get<int32_t>(data))));
      break;
    case ftBoolean:
      param.SetValue(Variant(data[0] != 0));
      break;
    case ftFloat:
    case ftCurrency:
      param.SetValue(Variant(Get<double>(data)));
      break;
    case ftLargeint:
      param.SetValue(Variant(Get<int64_t>(data)));
      break;
    case ftDate: {
      const auto d = Get<SQL_DATE_STRUCT>(data);
      TDateTime when = 0;
      // An invalid date, such as month 0 from a zeroed buffer, clears the parameter instead of
      // raising.
      if (TryEncodeDate(d.year, d.month, d.day, when))
        param.SetValue(Variant::FromDateTime(when));
      else
        param.Clear();
      break;
    }
    case ftTime: {
      const auto t = Get<SQL_TIME_STRUCT>(data);
      TDateTime when = 0;
      if (TryEncodeTime(t.hour, t.minute, t.second, 0, when))
        param.SetValue(Variant::FromDateTime(when));
      else
        param.Clear();
      break;
    }
    case ftDateTime: {
      const auto ts = Get<SQL_TIMESTAMP_STRUCT>(data);
      TDateTime date = 0, time = 0;
      if (TryEncodeDate(ts.year, ts.month, ts.day, date) &&
          TryEncodeTime(ts.hour, ts.minute, ts.second, static_cast<int>(ts.fraction / 1000000),
                        time))
        param.SetValue(Variant::FromDateTime(date + (date < 0 ? -time : time)));
      else
        param.Clear();
      break;
    }
    case ftBlob:
    case ftMemo: {
      const std::string_view bytes = b->stream->View().substr(
          0, static_cast<size_t>(std::clamp<SQLLEN>(b->length, 0, b->stream->Size())));
      param.SetValue(type == ftBlob ? Variant::FromBytes(std::string(bytes))
                                    : Variant(std::string(bytes)));
      break;
    }
    default: {
      // For text the last byte is reserved for the terminator, and the result is cut at the first
      // zero byte. Example: a 256-byte buffer with a reported length of 300 gives at most 255
      // bytes.
      const size_t n = std::min(static_cast<size_t>(std::max<SQLLEN>(b->length, 0)),
                                data.size() - (IsText(b->dataType) ? 1 : 0));
      std::string bytes(data.data(), n);
      if (IsText(b->dataType)) bytes.resize(std::strlen(bytes.c_str()));
      param.SetValue(b->dataType == ftBytes ? Variant::FromBytes(std::move(bytes))
                                            : Variant(std::move(bytes)));
      break;
    }
  }
  param.SetDataType(type);
}

// ---- descriptions

TOEParamDesc* TOEParams::FindDesc(std::string_view name) const {
  for (const TOEParamDesc& d : descs_)
    if (SameName(d.name, name)) return const_cast<TOEParamDesc*>(&d);
  return nullptr;
}

void TOEParams::AddDesc(TOEParamDesc desc) {
  // A replaced description keeps its place; a new name is appended.
  if (TOEParamDesc* old = FindDesc(desc.name))
    *old = std::move(desc);
  else
    descs_.push_back(std::move(desc));
}

void TOEParams::RemoveDesc(std::string_view name) {
  std::erase_if(descs_, [&](const TOEParamDesc& d) { return SameName(d.name, name); });
}

void TOEParams::RemoveParam(TParam* param) {
  if (!param) return;
  RemoveDesc(param->Name());
  // The parameter's description and buffer are removed with it, matched by name.
  std::erase_if(buffers_, [&](const auto& b) { return SameName(b->name, param->Name()); });
  Remove(param);
}

// ---- the older stored form

void TOEParams::ReadStoredParams(const std::vector<Variant>& items) {
  // The layout is a version string, then for each parameter: a name, a parameter type, a data
  // type, a typed value for the listed data types only, a bound flag, a null flag and one integer
  // that is read and ignored. Any missing or mistyped item throws.
  size_t at = 0;
  auto next = [&](TVarType kind) -> const Variant& {
    if (at >= items.size() || items[at].Type() != kind)
      throw EQuorvel("Invalid stored parameter list.");
    return items[at++];
  };
  // The parameters are cleared before reading, so a list that fails partway leaves only the
  // parameters read so far.
  Clear();
  next(TVarType::String);  // version
  while (at < items.size()) {
    const std::string name = next(TVarType::String).AsString();
    const auto paramType = next(TVarType::Integer).AsInteger();
    const auto dataType = next(TVarType::Integer).AsInteger();
    // The range check comes before the casts into the enum types.
    if (paramType < ptUnknown || paramType > ptResult || dataType < ftUnknown ||
        dataType > ftDataSet)
      throw EQuorvel("Invalid stored parameter list.");
    TParam& param = CreateParam(static_cast<TFieldType>(dataType), name,
                                static_cast<TParamType>(paramType));
    switch (param.DataType()) {
      case ftString:
      case ftMemo:
        param.SetValue(next(TVarType::String));
        break;
      case ftSmallint:
      case ftInteger:
      case ftLargeint:
      case ftWord:
        param.SetValue(next(TVarType::Integer));
        break;
      case ftBoolean:
        param.SetValue(next(TVarType::Boolean));
        break;
      case ftFloat:
      case ftCurrency:
        param.SetValue(next(TVarType::Float));
        break;
      case ftDate:
      case ftTime:
      case ftDateTime:
        // Dates and times are stored as floats.
        param.SetValue(Variant::FromDateTime(next(TVarType::Float).AsFloat()));
        break;
      // Other data types have no value entry.
      default:
        break;
    }
    param.SetBound(next(TVarType::Boolean).AsBoolean());
    // A set null flag clears the value after the bound flag has been applied.
    if (next(TVarType::Boolean).AsBoolean()) param.Clear();
    next(TVarType::Integer);
  }
}

}  // namespace quorvel
