/*
 * Creates a uniquely named folder under the system's temporary directory and fills it on request
 * with files, folders and links. Callers name entries relative to the root and get full paths
 * back, except for links. Parent folders are made on the way, so entries can be added in any
 * order.
 */
#pragma once

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace testsupport {

// A temporary folder, removed with everything in it at the end of the test.
class TempTree
{
public:
    TempTree()
    {
        std::string pattern =
            (std::filesystem::temp_directory_path() / "vortil-test-XXXXXX").string();
        // mkdtemp replaces the X's inside the buffer, so it needs a writable string, which then
        // holds the real name.
        if (::mkdtemp(pattern.data()) == nullptr) {
            ADD_FAILURE() << "mkdtemp failed";
        }
        m_root = pattern;
    }
    ~TempTree() { std::filesystem::remove_all(m_root); }
    TempTree(const TempTree&) = delete;
    TempTree& operator=(const TempTree&) = delete;

    const std::filesystem::path& root() const { return m_root; }
    std::string path(const std::string& relative) const { return (m_root / relative).string(); }

    // Writes bytes to relative, creating its folders.
    std::string write(const std::string& relative, const std::string& bytes) const
    {
        const std::filesystem::path file = m_root / relative;
        std::filesystem::create_directories(file.parent_path());
        // The unnamed stream is flushed and closed at the end of this statement, so the file is
        // complete before its path is returned.
        std::ofstream(file, std::ios::binary) << bytes;
        return file.string();
    }
    std::string write(const std::string& relative, const std::vector<std::uint8_t>& bytes) const
    {
        return write(relative, std::string(bytes.begin(), bytes.end()));
    }
    std::string mkdir(const std::string& relative) const
    {
        std::filesystem::create_directories(m_root / relative);
        return path(relative);
    }
    void symlink(const std::string& target, const std::string& relative) const
    {
        const std::filesystem::path link = m_root / relative;
        std::filesystem::create_directories(link.parent_path());
        // The target is stored as given and need not exist; a relative one resolves from the
        // link's own folder.
        std::filesystem::create_symlink(target, link);
    }

private:
    std::filesystem::path m_root;
};

} // namespace testsupport
