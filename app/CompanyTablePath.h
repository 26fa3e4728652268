#pragma once
// Where the browse dialog for the company table starts: the path up to its last "\", "/" or
// ":". A colon there belongs to the result; a separator there is left out unless it directly
// follows a colon or another separator. c:\Podjetje.db -> c:\ ; c:\data\x.db -> c:\data ;
// c:x.db -> c: ; /srv/x.db -> /srv ; /x.db -> / ; x.db -> "" (the dialog's choice).
#include <string>
#include <string_view>

namespace selvar {

std::string InitialDirectoryOf(std::string_view path);

}  // namespace selvar
