// Shell text that waits until process $p catches SIGINT and SIGTERM (and
// `alsoTrue`, a shell condition, holds), or has ended, a zombie too: a signal
// sent before the handlers are installed would kill the program (SIGTERM) or
// be ignored, as sh ignores SIGINT for background jobs. Unbounded: the run's
// hang guard ends it, with its stacks.
#pragma once

#include <string>

inline std::string WaitForStopHandlers(const std::string& alsoTrue = "") {
    return "while grep -q '^State:[[:space:]]*[^Z]' /proc/$p/status 2>/dev/null; do "
           "m=$(sed -n 's/^SigCgt:[[:space:]]*//p' /proc/$p/status 2>/dev/null); "
           "[ -n \"$m\" ] && [ $(( 0x$m & 0x4002 )) -eq $(( 0x4002 )) ] && " +
           (alsoTrue.empty() ? std::string() : alsoTrue + " && ") + "break; sleep 0.05; done; ";
}
