// The store environments a client can talk to.
#pragma once

namespace NVBZ {

enum Environment : int {
    Production = 0,
    Staging = 1,
    Development = 2,
};

}  // namespace NVBZ
