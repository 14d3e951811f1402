// The program's start-up, in order: the application context on its own thread, the own
// origin's scheme, the window system, the web profile, then (once the event loop runs) the
// window `main` and the start-up hook. Returns when the event loop ends.
#pragma once

namespace quorvel {

class Shell {
public:
    static int run(int argc, char **argv);
};

} // namespace quorvel
