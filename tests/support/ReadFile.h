#pragma once

#include <fstream>
#include <iterator>
#include <string>

namespace testsupport {

// The whole contents of the file at path; empty when it cannot be read.
inline std::string readFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

} // namespace testsupport
