#pragma once

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

// A folder of its own for a fuzz target that works on files: made once per process, emptied by
// every run (Clear) and removed when the process ends.
class FuzzFolder
{
public:
    FuzzFolder()
    {
        std::string pattern =
            (std::filesystem::temp_directory_path() / "vortil-fuzz-XXXXXX").string();
        if (::mkdtemp(pattern.data()) == nullptr) {
            std::abort();
        }
        m_root = pattern;
    }
    ~FuzzFolder() { std::filesystem::remove_all(m_root); }
    FuzzFolder(const FuzzFolder&) = delete;
    FuzzFolder& operator=(const FuzzFolder&) = delete;

    const std::filesystem::path& Root() const { return m_root; }

    // Writes the bytes into the file name in the folder; returns its path.
    std::string Write(const std::string& name, const std::uint8_t* data, std::size_t size) const
    {
        const std::filesystem::path file = m_root / name;
        std::ofstream(file, std::ios::binary)
            .write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
        return file.string();
    }

    // Removes everything in the folder.
    void Clear() const
    {
        for (const auto& entry : std::filesystem::directory_iterator(m_root)) {
            std::filesystem::remove_all(entry.path());
        }
    }

private:
    std::filesystem::path m_root;
};
