// A peer loader in a process of its own, for whole-run comparisons with the
// engine's headless load: `peer_load tinyobj|lib3ds|none FILE` loads the file
// with that library (none: nothing) and answers 0, or 1 when the load failed
// or the library is not built in.
#include <cstdio>
#include <string>

#include "peers.h"

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: peer_load tinyobj|lib3ds|none FILE\n");
        return 1;
    }
    const std::string peer = argv[1];
    if (peer == "none") return 0;
#ifdef HAVE_TINYOBJ
    if (peer == "tinyobj") return LoadWithTinyObj(argv[2]) ? 0 : 1;
#endif
#ifdef HAVE_LIB3DS
    if (peer == "lib3ds") return LoadWithLib3ds(argv[2]) ? 0 : 1;
#endif
    std::fprintf(stderr, "peer_load: %s is not built in\n", argv[1]);
    return 1;
}
