// The file tests' scratch folder, and what they ask of the files in it.
#pragma once

#include <dirent.h>
#include <sys/stat.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "support/headless.h"

namespace filestest {

// A fresh temporary directory (removed at the end) with helpers that make files in it.
struct ScratchDir {
    TempDir dir{"morvane-files"};
    std::string path = dir.path.empty() ? std::string() : dir.path + "/";  // with a trailing '/'
    std::string File(const std::string& name, const std::string& content = "x") const {
        std::string full = path + name;
        FILE* f = std::fopen(full.c_str(), "wb");
        if (f != nullptr) {
            std::fwrite(content.data(), 1, content.size(), f);
            std::fclose(f);
        }
        return full;
    }
    std::string Dir(const std::string& name) const {
        std::string full = path + name;
        mkdir(full.c_str(), 0755);
        return full;
    }
};

// The last name of a path.
inline std::string Leaf(const std::string& path) { return path.substr(path.rfind('/') + 1); }

// Names in the folder that hold ".writing" (ReplaceFile's temporaries).
inline std::vector<std::string> Temporaries(const std::string& folder) {
    std::vector<std::string> out;
    if (DIR* d = opendir(folder.c_str())) {
        while (dirent* e = readdir(d))
            if (std::strstr(e->d_name, ".writing")) out.push_back(e->d_name);
        closedir(d);
    }
    return out;
}

// Whether the path itself is a symbolic link.
inline bool IsLink(const std::string& path) {
    struct stat st;
    return lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode);
}

}  // namespace filestest
