/*
 * Wraps the dynamic loader around one handle: open replaces any library held before, symbol looks
 * names up in it, and a repeated close does nothing.
 */
#include "platform/SharedLibrary.h"

#include <dlfcn.h>

namespace platform {

bool SharedLibrary::open(const std::string& path)
{
    close();
    m_handle = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    return m_handle != nullptr;
}

void* SharedLibrary::symbol(const char* name) const
{
    return m_handle != nullptr ? ::dlsym(m_handle, name) : nullptr;
}

void SharedLibrary::close()
{
    if (m_handle != nullptr) {
        ::dlclose(m_handle);
        m_handle = nullptr;
    }
}

} // namespace platform
