#pragma once
// How a result column becomes a field: its field type and the bytes of its slot in a
// record buffer.
#include <sqltypes.h>

#include <quorvel/framework/TFieldType.h>

namespace quorvel {

// The field type of a column of (folded) SQL type `sqlType` bound as C type `cType`; the
// C type tells signed from unsigned small integers. ftUnknown for unmapped types.
TFieldType ColumnFieldType(SQLSMALLINT sqlType, SQLSMALLINT cType);
// Bytes of the column's slot: the value and one null-flag byte. `size` is the column size,
// used by ftString (text and zero byte) and ftBytes. Blob slots hold a 32-bit reference.
int ColumnSlotSize(TFieldType type, int size);

}  // namespace quorvel
