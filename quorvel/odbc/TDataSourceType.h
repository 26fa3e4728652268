#pragma once

namespace quorvel {

// Which data sources the administrator lists: all of them, the user's, or the system's.
enum TDataSourceType { dsDefault, dsUser, dsSystem };

}  // namespace quorvel
