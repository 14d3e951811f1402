// Runs once the window exists. The program has nothing to do there.
#pragma once

namespace quorvel {

class StartupHook {
public:
    static bool run() { return true; }
};

} // namespace quorvel
