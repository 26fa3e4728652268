// TCustomOEDataSet: parameters created from the statement text or a stored procedure's
// catalog entry, bound to the statement, and read back after execution; master-detail.
#include <sql.h>
#include <sqlext.h>

#include <algorithm>
#include <exception>

#include <quorvel/framework/TDataSource.h>
#include <quorvel/framework/TField.h>
#include <quorvel/framework/Text.h>
#include <quorvel/framework/Trace.h>
#include <quorvel/odbc/ColumnFieldType.h>
#include <quorvel/odbc/EQuorvel.h>
#include <quorvel/odbc/TCatalogProcedure.h>
#include <quorvel/odbc/TCustomOEDataSet.h>
#include <quorvel/odbc/THdbc.h>
#include <quorvel/odbc/THstmt.h>
#include <quorvel/odbc/TOECatalog.h>

namespace quorvel {

namespace {

// The field type of a described or catalogued SQL type, small integers taken as signed.
TFieldType ParamFieldType(SQLSMALLINT sqlType) {
  // Wide text types are read as their narrow forms and GUID as binary before ColumnFieldType picks
  // the field type. TINYINT uses SQL_C_STINYINT, and every other type uses SQL_C_SSHORT.
  switch (sqlType) {
    case SQL_WCHAR:
      sqlType = SQL_CHAR;
      break;
    case SQL_WVARCHAR:
      sqlType = SQL_VARCHAR;
      break;
    case SQL_WLONGVARCHAR:
      sqlType = SQL_LONGVARCHAR;
      break;
    case SQL_GUID:
      sqlType = SQL_BINARY;
      break;
    default:
      break;
  }
  const SQLSMALLINT cType = sqlType == SQL_TINYINT ? SQL_C_STINYINT : SQL_C_SSHORT;
  return ColumnFieldType(sqlType, cType);
}

// Maps a catalog column's role to a parameter direction; any other role is ptUnknown.
TParamType ParamTypeOf(int16_t columnType) {
  switch (columnType) {
    case SQL_PARAM_INPUT:
      return ptInput;
    case SQL_PARAM_INPUT_OUTPUT:
      return ptInputOutput;
    case SQL_PARAM_OUTPUT:
      return ptOutput;
    case SQL_RETURN_VALUE:
      return ptResult;
    default:
      return ptUnknown;
  }
}

// A result is bound as an output parameter.
SQLSMALLINT Direction(TParamType type) {
  switch (type) {
    case ptInput:
      return SQL_PARAM_INPUT;
    case ptInputOutput:
      return SQL_PARAM_INPUT_OUTPUT;
    case ptOutput:
    case ptResult:
      return SQL_PARAM_OUTPUT;
    default:
      return 0;  // ignored by the statement
  }
}

bool IsLong(SQLSMALLINT sqlType) {
  return sqlType == SQL_LONGVARCHAR || sqlType == SQL_LONGVARBINARY ||
         sqlType == SQL_WLONGVARCHAR;
}

bool IsChar(SQLSMALLINT sqlType) {
  return sqlType == SQL_CHAR || sqlType == SQL_VARCHAR || sqlType == SQL_WCHAR ||
         sqlType == SQL_WVARCHAR;
}

// Matches names case-insensitively through SameText.
bool HasName(const std::vector<std::string>& names, std::string_view name) {
  return std::any_of(names.begin(), names.end(),
                     [&](const std::string& n) { return SameText(n, name); });
}

}  // namespace

// ---- creating the parameters

bool TCustomOEDataSet::ConnectForParams() {
  // Connects if needed. Any exception counts as no connection, so callers carry on without the
  // driver.
  THdbc* connection = hDbc();
  if (!connection) return false;
  try {
    connection->Connect();
    return connection->Connected();
  } catch (const std::exception&) {
    return false;
  }
}

void TCustomOEDataSet::CreateParams() {
  Trace("TCustomOEDataSet.CreateParams");
  // Runs only when marked for refresh and not loading. A table name means no parameters, and a
  // stored procedure name takes precedence over the text.
  if (!paramsNeedRefresh_ || Loading()) return;
  if (!tableName_.empty())
    params_->Clear();
  else if (!storedProcName_.empty())
    CreateProcParams();
  else
    CreateTextParams();
  paramsNeedRefresh_ = false;
  // Clearing paramsBound_ makes the next BindParams bind from scratch.
  paramsBound_ = false;
}

void TCustomOEDataSet::DropParamsOtherThan(const std::vector<std::string>& names) {
  // Walks backwards, so removing an item does not shift the indices still to visit.
  for (int i = params_->Count() - 1; i >= 0; --i)
    if (!HasName(names, params_->Items(i).Name())) params_->RemoveParam(&params_->Items(i));
}

void TCustomOEDataSet::CreateTextParams() {
  const bool canDescribe = ConnectForParams() && !hDbc()->NoDescribeParam();
  const TStrings& tokens = stmt_->ParamNames();
  const std::vector<std::string> names(tokens.begin(), tokens.end());
  const bool designing = ComponentState() & csDesigning;
  // At design time, parameters still named in the text keep their settings; at run time all are
  // rebuilt.
  if (designing) {
    DropParamsOtherThan(names);
  } else {
    params_->Clear();
    params_->ClearDescs();
  }
  // After one failed description, describing is switched off for every later parameter, which then
  // get zero type, size and digits.
  bool describing = canDescribe;
  for (size_t i = 0; i < names.size(); ++i) {
    // A name written twice is one parameter, bound at each of its places.
    if (params_->FindParam(names[i])) continue;
    SQLSMALLINT sqlType = 0, nullable = SQL_NULLABLE_UNKNOWN, digits = 0;
    SQLULEN size = 0;
    if (describing) {
      try {
        Prepare();
        // Position i+1 is the token's place in the text, so a later name is described at its own
        // first place even when an earlier duplicate was skipped.
        stmt_->DescribeParam(static_cast<SQLUSMALLINT>(i + 1), sqlType, false, nullable,
                             digits, size);
      } catch (const std::exception&) {
        describing = false;
        sqlType = 0;
        nullable = SQL_NULLABLE_UNKNOWN;
        digits = 0;
        size = 0;
      }
    }
    const TFieldType type = ParamFieldType(sqlType);
    // The described size is capped at INT32_MAX to fit the description.
    params_->AddDesc({names[i], nullable == SQL_NO_NULLS, type, digits,
                      static_cast<int32_t>(std::min<SQLULEN>(size, INT32_MAX))});
    params_->CreateParam(type, names[i], ptInput);
  }
}

void TCustomOEDataSet::CreateProcParams() {
  if (!ConnectForParams()) return;
  TOECatalog catalog;
  catalog.SetHdbc(hDbc());
  catalog.Refresh();
  TCatalogProcedure* procedure = catalog.FindProcedure("", storedProcName_);
  if (!procedure) return;
  TCatalogColumns& columns = procedure->Columns();
  std::vector<std::string> names;
  for (int i = 0; i < columns.Count(); ++i) {
    TCatalogColumn& column = columns.Items(i);
    // Result-set columns of the procedure are not parameters.
    if (column.ColumnType() == SQL_RESULT_COL) continue;
    // A nameless argument (a function's return value, mostly) needs a name for its marker.
    if (Trim(column.ColumnName()).empty())
      column.SetColumnName(column.ColumnType() == SQL_RETURN_VALUE
                               ? "Result"
                               : "Param" + std::to_string(names.size() + 1));
    names.push_back(column.ColumnName());
  }
  if (ComponentState() & csDesigning) {
    DropParamsOtherThan(names);
  } else {
    params_->Clear();
    params_->ClearDescs();
  }
  for (int i = 0; i < columns.Count(); ++i) {
    const TCatalogColumn& column = columns.Items(i);
    // Names already present, such as design-time parameters that were kept, are not created again.
    if (column.ColumnType() == SQL_RESULT_COL || params_->FindParam(column.ColumnName()))
      continue;
    const TFieldType type = ParamFieldType(column.DataType());
    params_->AddDesc({column.ColumnName(), column.Nullable() == SQL_NO_NULLS, type,
                      column.DecimalDigits(), column.ColumnSize()});
    params_->CreateParam(type, column.ColumnName(), ParamTypeOf(column.ColumnType()));
  }
  // The catalog's statement goes with it; a connection allowing one active statement is
  // free again.
}

// ---- binding

void TCustomOEDataSet::BindParams() {
  Trace("TCustomOEDataSet.BindParams");
  if (Loading()) return;
  // A statement freed since (by an option, a new connection or a disconnect) has lost its
  // preparation and its bound parameters.
  if (!stmt_->Prepared()) Unprepare();
  // Preparing and recreating the parameters happen only while the parameters are unbound.
  if (!paramsBound_) {
    Prepare();
    CreateParams();
  }
  // Either call returning true forces every parameter to be bound again.
  if (params_->SyncBuffers()) paramsBound_ = false;
  if (params_->TransferValues()) paramsBound_ = false;
  const TStrings& tokens = stmt_->ParamNames();
  const std::vector<std::string> names(tokens.begin(), tokens.end());
  if (!paramsBound_) {
    for (int i = 0; i < params_->Count(); ++i) {
      const TParam& param = params_->Items(i);
      // Raises "Token <name> not found in SQL statement." for a parameter without a place.
      stmt_->ParamByName(param.Name());
      // A name used at several places is bound at each of them, sharing one buffer.
      for (size_t n = 0; n < names.size(); ++n)
        if (SameText(names[n], param.Name()))
          BindParamAt(static_cast<SQLUSMALLINT>(n + 1), param);
    }
    paramsBound_ = true;
  }
  // Indicators are set on every call, so the current null state and lengths reach the statement
  // even without rebinding.
  for (size_t n = 0; n < names.size(); ++n)
    if (const TOEParamBuffer* buffer = params_->FindBuffer(names[n]))
      stmt_->SetParamSize(static_cast<SQLUSMALLINT>(n + 1), ParamIndicator(*buffer));
}

void TCustomOEDataSet::BindParamAt(SQLUSMALLINT number, const TParam& param) {
  // Assumes every parameter has a buffer under its name.
  TOEParamBuffer& buffer = *params_->FindBuffer(param.Name());
  const SQLSMALLINT cType = ParamCType(buffer.dataType);
  const bool isLong = buffer.stream != nullptr;
  const bool returns = ReturnsValue(param.ParamType());
  SQLSMALLINT sqlType = buffer.dataType == ftBlob   ? SQL_LONGVARBINARY
                        : buffer.dataType == ftMemo ? SQL_LONGVARCHAR
                                                    : DefaultSqlType(cType);
  SQLSMALLINT nullable = SQL_NULLABLE_UNKNOWN, digits = 0;
  SQLULEN size = 0;
  // The driver is not asked when the connection disables describing, the statement is unprepared,
  // or it binds by name.
  const bool useDefaults = hDbc()->NoDescribeParam() || !stmt_->Prepared() || stmt_->BindByName();
  SQLSMALLINT described = sqlType;
  stmt_->DescribeParam(number, described, useDefaults, nullable, digits, size);
  // Without the driver's answer the digits come from the parameter's own description.
  if (const TOEParamDesc* desc = params_->FindDesc(param.Name());
      useDefaults && desc && desc->fieldType == buffer.dataType)
    digits = desc->decimalDigits;
  if (isLong) {
    if (returns) {
      // A value coming back is bound as (var)char or binary data of the stream's size, so
      // that the driver knows the room it has.
      sqlType = buffer.dataType == ftBlob ? SQL_VARBINARY : SQL_VARCHAR;
      // Worked example: a 4096-byte memo stream is bound as VARCHAR of size 4095, leaving room for
      // the zero byte.
      size = static_cast<SQLULEN>(buffer.stream->Size() - (sqlType == SQL_VARCHAR ? 1 : 0));
    } else {
      size = 2147483647;
    }
  } else {
    // The driver's type stands unless it would take the value as long data (some drivers
    // describe every parameter so).
    if (IsLong(described))
      sqlType = cType == SQL_C_CHAR ? SQL_VARCHAR : cType == SQL_C_BINARY ? SQL_VARBINARY : sqlType;
    else if (described != 0)
      sqlType = described;
    if (cType == SQL_C_CHAR) {
      // The buffer holds the whole value; the statement reads, and writes back, at most
      // the column size + 1 bytes.
      if (returns) {
        // Worked example: described VARCHAR(50) gives a room of 51. Without a usable size, the
        // room is 256. The buffer only ever grows.
        const size_t room = IsChar(described) && size > 0 && size < (1u << 20) ? size + 1 : 256;
        if (room > buffer.data.size()) buffer.data.resize(room);
      }
      size = buffer.data.size() - 1;
    } else if (cType == SQL_C_BINARY) {
      // A binary output grows to a described size below 1 << 20 bytes.
      if (returns && size > buffer.data.size() && size < (1u << 20)) buffer.data.resize(size);
      if (sqlType != SQL_BINARY) sqlType = SQL_VARBINARY;
      size = buffer.data.size();
    }
  }
  stmt_->SetParamType(Direction(param.ParamType()));
  stmt_->BindParamMain(number, cType, 0, nullable, digits, size, sqlType, buffer.Memory());
}

// An empty string may go as NULL. enAlways always sends NULL; enIfNullable sends NULL unless a
// description marks the parameter not nullable.
SQLLEN TCustomOEDataSet::ParamIndicator(const TOEParamBuffer& buffer) const {
  if (buffer.length == SQL_NULL_DATA) return SQL_NULL_DATA;
  if (buffer.length == 0 && ParamCType(buffer.dataType) == SQL_C_CHAR) {
    switch (stmt_->EmptyStringToNull()) {
      case enAlways:
        return SQL_NULL_DATA;
      case enIfNullable: {
        const TOEParamDesc* desc = params_->FindDesc(buffer.name);
        if (!desc || !desc->notNullable) return SQL_NULL_DATA;
        break;
      }
      default:
        break;
    }
  }
  return buffer.length;
}

// ---- execution

void TCustomOEDataSet::ExecSQL() {
  Trace("TCustomOEDataSet.ExecSQL");
  // Binding comes before execution, and outputs are read only after it.
  BindParams();
  stmt_->Execute();
  ReadOutputParams();
}

void TCustomOEDataSet::ReadOutputParams() {
  const TStrings& names = stmt_->ParamNames();
  for (int i = 0; i < params_->Count(); ++i) {
    TParam& param = params_->Items(i);
    if (!ReturnsValue(param.ParamType())) continue;
    TOEParamBuffer* buffer = params_->FindBuffer(param.Name());
    if (!buffer) continue;
    int number = 0;
    // The first token carrying the parameter's name gives its 1-based number.
    for (int n = 0; n < names.Count() && number == 0; ++n)
      if (SameText(names[n], param.Name())) number = n + 1;
    if (number == 0) continue;
    const SQLLEN size = stmt_->GetParamSize(static_cast<SQLUSMALLINT>(number));
    if (size == SQL_NULL_DATA) {
      param.Clear();
      continue;
    }
    // Text (memos too) leaves room for its zero byte.
    const SQLSMALLINT cType = ParamCType(buffer->dataType);
    const int64_t room = (buffer->stream ? buffer->stream->Size()
                                         : static_cast<int64_t>(buffer->data.size())) -
                         (cType == SQL_C_CHAR ? 1 : 0);
    // Worked example: a 256-byte text buffer allows 255 bytes, so a returned length of 300 raises
    // EQuorvel.
    if ((cType == SQL_C_CHAR || cType == SQL_C_BINARY) && size > room)
      throw EQuorvel("Output parameter " + param.Name() + " holds " + std::to_string(size) +
                     " bytes, more than the " + std::to_string(room) + " it was given room for.");
    buffer->length = size;
    params_->ReadBack(param);
  }
}

void TCustomOEDataSet::ClearParamBuffers() {
  // Dropping buffers and descriptions forces the next BindParams to rebind.
  params_->ClearBuffers();
  params_->ClearDescs();
  paramsBound_ = false;
}

// ---- master and detail

void TCustomOEDataSet::SetParamsFromCursor() {
  Trace("TCustomOEDataSet.SetParamsFromCursor");
  TDataSource* source = DataSource();
  TDataSet* master = source ? source->DataSet() : nullptr;
  if (!master || !master->Active()) return;
  InternalInitFieldDefs();
  // Parameters named like a master field take that field's current value and are marked unbound.
  for (int i = 0; i < params_->Count(); ++i) {
    TParam& param = params_->Items(i);
    if (TField* field = master->FindField(param.Name())) {
      param.SetValue(field->Value());
      param.SetBound(false);
    }
  }
}

void TCustomOEDataSet::RefreshParams() {
  Trace("TCustomOEDataSet.RefreshParams");
  DisableControls();
  try {
    TDataSource* source = DataSource();
    TDataSet* master = source ? source->DataSet() : nullptr;
    // Reopens only when the master is active and not in dsSetKey. EnableControls runs on both the
    // normal and the exception path.
    if (master && master->Active() && master->State() != dsSetKey) {
      Close();
      Open();
    }
  } catch (...) {
    EnableControls();
    throw;
  }
  EnableControls();
}

}  // namespace quorvel
