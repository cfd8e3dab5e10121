#pragma once

#include <string>

namespace platform {

// A shared library loaded at run time, closed with the object.
class SharedLibrary
{
public:
    SharedLibrary() = default;
    SharedLibrary(const SharedLibrary&) = delete;
    SharedLibrary& operator=(const SharedLibrary&) = delete;
    ~SharedLibrary() { close(); }

    // Loads the library at path, resolving all its symbols now; false when it cannot be loaded.
    // A library loaded before is closed first.
    bool open(const std::string& path);
    bool isOpen() const { return m_handle != nullptr; }
    // The address of the exported symbol name, or none.
    void* symbol(const char* name) const;
    // Resolves name into function; false when the library does not export it.
    template <typename Function>
    bool resolve(const char* name, Function& function) const
    {
        function = reinterpret_cast<Function>(symbol(name));
        return function != nullptr;
    }
    // Does nothing when no library is loaded.
    void close();

private:
    void* m_handle = nullptr;
};

} // namespace platform
