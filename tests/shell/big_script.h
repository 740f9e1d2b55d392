// A big script for the stops while a script is read, and how to see that the
// program has begun to read it.
#pragma once

#include <cstdio>
#include <filesystem>
#include <string>

// 800,000 statements (a tree within the bound), a comment of 10 MB, and a
// syntax error on the last line.
inline std::string BigScript() {
    std::string s = "scene color(0, 1, 0);\n";
    s.reserve(17 << 20);
    for (int i = 0; i < 800000; i++) s += "x = 1;\n";
    s += "/*" + std::string(10 << 20, ' ') + "*/\n";
    return s + "x = ;\n";
}

// The program holds `path` open and has read into it: /proc/<pid>/fdinfo gives
// the position of each of its open files.
inline bool ReadingFile(int pid, const std::string& path) {
    namespace fs = std::filesystem;
    const std::string proc = "/proc/" + std::to_string(pid);
    std::error_code ec;
    for (const fs::directory_entry& fd : fs::directory_iterator(proc + "/fd", ec)) {
        if (fs::read_symlink(fd.path(), ec) != path) continue;
        FILE* info = std::fopen((proc + "/fdinfo/" + fd.path().filename().string()).c_str(), "r");
        if (!info) continue;
        long long position = 0;
        const bool read = std::fscanf(info, "pos: %lld", &position) == 1 && position > 0;
        std::fclose(info);
        if (read) return true;
    }
    return false;
}
