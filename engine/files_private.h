// The steps of the file writes (files.cpp) that the file sets (file_set.cpp) share; no other
// file includes this.
#pragma once

#include <cstddef>
#include <string>

namespace files_private {

// The folder's entry `name` is the file open as fd (not removed or replaced meanwhile).
bool NamesFile(int folder, const char* name, int fd);
// Writes all n bytes (EINTR taken again); false with errno.
bool WriteWhole(int fd, const void* data, size_t n);
// Closes fd keeping errno.
void CloseKeepingErrno(int fd);
// Opens the folder that holds path and answers it, its name for the file in *name; -1 and
// errno on failure. Within a folder (see ReplaceFile) every folder below it is opened one at
// a time without following links; a ".." refuses with EPERM, a link with ELOOP.
int OpenTargetFolder(const std::string& path, const std::string& within, std::string* name);

}  // namespace files_private
