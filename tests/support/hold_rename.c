// renameat(2) for a test's run of the engine (LD_PRELOAD): the first rename of
// a temporary (".writing-") that puts a file in place is done, then "held" is
// made in the folder MORVANE_HOLD_DIR names and the call returns only once
// "release" is there (or after ten minutes, against a hang). With
// MORVANE_HOLD_BEFORE set too, the run's first rename of any file is held
// instead, before it is done. Without MORVANE_HOLD_DIR it is renameat itself.
#define _GNU_SOURCE
#include <dlfcn.h>
#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

// Says "held" and waits for "release".
static void Hold(const char* dir) {
    char path[4096];
    snprintf(path, sizeof path, "%s/held", dir);
    const int fd = open(path, O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
    if (fd >= 0) close(fd);
    snprintf(path, sizeof path, "%s/release", dir);
    for (int wait = 0; wait < 60000 && access(path, F_OK) != 0; ++wait) usleep(10000);
}

int renameat(int oldFolder, const char* oldName, int newFolder, const char* newName) {
    static int (*next)(int, const char*, int, const char*);
    static int held;
    if (!next) next = (int (*)(int, const char*, int, const char*))dlsym(RTLD_NEXT, "renameat");
    if (!next) {
        errno = ENOSYS;
        return -1;
    }
    const char* dir = getenv("MORVANE_HOLD_DIR");
    if (dir && !held && getenv("MORVANE_HOLD_BEFORE")) {
        held = 1;
        Hold(dir);
    }
    const int answer = next(oldFolder, oldName, newFolder, newName);
    const int why = errno;
    if (answer != 0 || held || !dir || !strstr(oldName, ".writing-")) return answer;
    held = 1;
    Hold(dir);
    errno = why;
    return answer;
}
