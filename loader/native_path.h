// Build paths are POSIX paths; a Windows build under wine finds them on Z:.
#ifndef LOADER_NATIVE_PATH_H
#define LOADER_NATIVE_PATH_H

#include <string>

namespace loader {

inline std::string NativePath(const std::string& path) {
#ifdef _WIN32
    std::string native = !path.empty() && path[0] == '/' ? "Z:" + path : path;
    for (char& c : native) c = c == '/' ? '\\' : c;
    return native;
#else
    return path;
#endif
}

}  // namespace loader

#endif
