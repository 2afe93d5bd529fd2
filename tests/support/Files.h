#pragma once

// Header-only and free of project libraries, like TempFolder.h.

#include <fstream>
#include <iterator>
#include <string>

namespace qvtest {

// The whole file as bytes; empty when it cannot be read.
inline std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

} // namespace qvtest
