#pragma once
// The parameters of a query dataset, with the two lists that binding needs: a value buffer
// per bound parameter (the memory the statement reads and, for output parameters, writes)
// and the description of each parameter as the driver or the catalog gave it.
#include <sql.h>

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include <quorvel/framework/TMemoryStream.h>
#include <quorvel/framework/TParams.h>
#include <quorvel/framework/Variant.h>

namespace quorvel {

// A parameter's value in the form of its C type. Blob and memo values live in `stream`.
struct TOEParamBuffer {
  std::string name;
  TFieldType dataType = ftUnknown;
  std::vector<char> data;                 // zero-filled when made
  std::unique_ptr<TMemoryStream> stream;  // ftBlob and ftMemo only
  SQLLEN length = SQL_NULL_DATA;          // bytes of the value written last; -1 for NULL
  // The memory bound to the statement.
  char* Memory() { return stream ? stream->Memory() : data.data(); }
};

struct TOEParamDesc {
  std::string name;
  bool notNullable = false;
  TFieldType fieldType = ftUnknown;
  int16_t decimalDigits = 0;
  int32_t columnSize = 0;
};

class TOEParams : public TParams {
 public:
  TOEParams() = default;

  // The collection and its value buffers.
  void Clear() override;

  // ---- value buffers
  int BufferCount() const { return static_cast<int>(buffers_.size()); }
  // Lookups ignore case and surrounding blanks; the first match wins.
  TOEParamBuffer* FindBuffer(std::string_view name) const;
  void ClearBuffers() { buffers_.clear(); }
  // Brings the buffers in line with the parameters: all go when one has lost its
  // parameter; a parameter whose buffer has another data type, or none, gets a new one.
  // True when a buffer was made (the parameters must be bound again).
  bool SyncBuffers();
  // Writes every non-null value into its buffer in the form of its C type. A text or
  // bytes value longer than its buffer gets a larger buffer; a blob or memo that comes
  // back gets room for its described size, at least 64 KiB. True when a buffer's
  // memory moved (the parameters must be bound again).
  bool TransferValues();
  // Reads an output value back from the buffer into the parameter.
  void ReadBack(TParam& param);

  // ---- descriptions
  int DescCount() const { return static_cast<int>(descs_.size()); }
  TOEParamDesc* FindDesc(std::string_view name) const;
  // Replaces any description of the same name.
  void AddDesc(TOEParamDesc desc);
  void RemoveDesc(std::string_view name);
  void ClearDescs() { descs_.clear(); }

  // Removes the parameter (with its buffer and description) and frees it.
  void RemoveParam(TParam* param);

  // Reads the parameter list of an older stored form: a version text, then per parameter
  // name, parameter type, data type, a value by data type (none for other types), Bound,
  // a null flag and one unused integer. Replaces the collection. Raises EQuorvel
  // "Invalid stored parameter list." when an item is missing or of another kind.
  void ReadStoredParams(const std::vector<Variant>& items);

  // Bytes of a new buffer of this data type for parameter `name`.
  size_t BufferSize(std::string_view name, TFieldType type) const;

 private:
  void MakeBuffer(const TParam& param);
  // Bytes an output blob or memo may bring back.
  int64_t OutputRoom(std::string_view name) const;

  std::vector<std::unique_ptr<TOEParamBuffer>> buffers_;
  std::vector<TOEParamDesc> descs_;
};

// Output, input/output and result parameters: their values come back.
inline bool ReturnsValue(TParamType type) {
  return type == ptOutput || type == ptInputOutput || type == ptResult;
}

// The C type a parameter of this field type is bound as, and that C type's SQL type.
SQLSMALLINT ParamCType(TFieldType type);
SQLSMALLINT DefaultSqlType(SQLSMALLINT cType);

}  // namespace quorvel
