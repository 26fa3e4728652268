#pragma once
// Field values of Paradox records as text.
#include <string>
#include <string_view>

#include "companytable/ParadoxField.h"

namespace selvar {

// Text in a table's code page as UTF-8. An unknown code page leaves ASCII as it is and
// turns every other byte into U+FFFD.
std::string TableTextToUtf8(std::string_view bytes, int codePage);

// A field's value as UTF-8 text: alpha text (trailing blanks kept) and memo text held in the
// record, numbers in shortest round-trip form, dates "yyyy-mm-dd", times "hh:mm:ss" (".zzz"
// when there are milliseconds), timestamps "yyyy-mm-dd hh:mm:ss", logicals "True"/"False",
// BCD with its decimal places, bytes in hexadecimal. Blank values, and values this reader
// does not decode (other blobs, memo text kept in the .MB file), give empty text.
std::string ParadoxValueText(const ParadoxField& field, std::string_view bytes, int codePage);

}  // namespace selvar
