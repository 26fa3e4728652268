/*
 * Holds the fields of one procedure column as plain getter and setter pairs that store any value
 * as given, with no checks. Text setters take their argument by value and move it in, so a caller
 * passing a temporary string makes no extra copy.
 */
#pragma once
// One row of a procedure-column query: a parameter, the return value or a result column of
// a stored procedure. Numbers are 0 and texts empty until filled.
#include <cstdint>
#include <string>

namespace quorvel {

class TCatalogColumn {
 public:
  const std::string& ColumnName() const { return columnName_; }
  void SetColumnName(std::string value) { columnName_ = std::move(value); }
  // SQL_PARAM_INPUT 1 ... SQL_RESULT_COL 3, SQL_RETURN_VALUE 5.
  int16_t ColumnType() const { return columnType_; }
  void SetColumnType(int16_t value) { columnType_ = value; }
  int16_t DataType() const { return dataType_; }
  void SetDataType(int16_t value) { dataType_ = value; }
  const std::string& TypeName() const { return typeName_; }
  void SetTypeName(std::string value) { typeName_ = std::move(value); }
  // The only 32-bit number here, so a size above INT32_MAX cannot be stored.
  int32_t ColumnSize() const { return columnSize_; }
  void SetColumnSize(int32_t value) { columnSize_ = value; }
  int16_t DecimalDigits() const { return decimalDigits_; }
  void SetDecimalDigits(int16_t value) { decimalDigits_ = value; }
  int16_t Radix() const { return radix_; }
  void SetRadix(int16_t value) { radix_ = value; }
  int16_t Nullable() const { return nullable_; }
  void SetNullable(int16_t value) { nullable_ = value; }
  const std::string& DefaultValue() const { return defaultValue_; }
  void SetDefaultValue(std::string value) { defaultValue_ = std::move(value); }
  const std::string& Remarks() const { return remarks_; }
  void SetRemarks(std::string value) { remarks_ = std::move(value); }

 private:
  std::string columnName_;
  // 0 is also SQL_PARAM_TYPE_UNKNOWN, so an unfilled record reads as a column of unknown kind.
  int16_t columnType_ = 0;
  int16_t dataType_ = 0;
  std::string typeName_;
  int32_t columnSize_ = 0;
  int16_t decimalDigits_ = 0;
  int16_t radix_ = 0;
  int16_t nullable_ = 0;
  std::string defaultValue_;
  std::string remarks_;
};

}  // namespace quorvel
