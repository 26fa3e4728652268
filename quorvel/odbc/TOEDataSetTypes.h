#pragma once

namespace quorvel {

// Option types of the query dataset.

// Whether parameters are bound by name or by position.
enum TOEParamBindMode { pbByName, pbByNumber };
// What a partial key of Locate must match in a text: its beginning or any part of it.
enum TOELocateOption { loPrefix, loSubString };

}  // namespace quorvel
