#pragma once
// The statement class for files that also use the framework's date encodings. The
// statement's timestamp type (ValueText.h) and the framework's time stamp share the name
// TTimeStamp; in such files the statement's is named TSqlTimeStamp. Include this instead
// of THstmt.h there.
#define TTimeStamp TSqlTimeStamp
#include "odbc/THstmt.h"
#undef TTimeStamp
