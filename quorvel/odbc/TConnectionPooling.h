#pragma once

namespace quorvel {

// Process-wide connection pooling mode of the environment.
enum TConnectionPooling { cpDefault, cpOff, cpOnePerDriver, cpOnePerEnv };

}  // namespace quorvel
