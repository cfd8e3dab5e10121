#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/Exceptions.h"

namespace platform {

// The platform's root keys, with the platform's numbers.
using HKEY = std::uint32_t;
constexpr HKEY HKEY_CURRENT_USER = 0x80000001;
constexpr HKEY HKEY_LOCAL_MACHINE = 0x80000002;

// "Invalid data type for '%s'": the value exists but holds no text.
class ERegistryException : public Exception
{
public:
    using Exception::Exception;
};

// The platform's registry object, read-only, over the registry of a Windows installation run
// under Wine: the local-machine keys of the Wine prefix's "system.reg". Linux has no registry of
// its own; without a prefix or its file every key is missing. Key and value names ignore the
// case of a to z. Only HKEY_LOCAL_MACHINE is read; under any other root no key opens.
class TRegistry
{
public:
    // The prefix named by $WINEPREFIX, else ~/.wine.
    TRegistry();
    // The prefix at prefixRoot (a folder holding "system.reg" and "dosdevices/").
    explicit TRegistry(std::string prefixRoot);

    // $WINEPREFIX when set and not empty, else $HOME/.wine; empty when neither is known.
    static std::string DefaultPrefix();

    const std::string& PrefixRoot() const { return m_prefixRoot; }
    HKEY RootKey() const { return m_rootKey; }
    // Closes the open key. The platform's default root is HKEY_CURRENT_USER.
    void SetRootKey(HKEY rootKey);

    // Opens key ("Software\Brennix software\Vortil", backslashes between names) and reads its
    // values, closing the key open before; true when the key exists. The key lies below the
    // root when it begins with a backslash or no key is open, else below the open key. A key
    // below "Software\" is looked up first under "Software\Wow6432Node\", where a 64-bit prefix
    // keeps the keys of 32-bit programs. A key that only has subkeys exists too.
    bool OpenKeyReadOnly(std::string_view key);
    void CloseKey();
    bool ValueExists(std::string_view name) const;
    // The text of a string value (plain or expandable, unexpanded); "" when no key is open or
    // the value is missing; raises ERegistryException for a value of another type. The empty
    // name reads the key's default value.
    std::string ReadString(std::string_view name) const;

    // The native folder of a Windows folder path ("C:\Program Files\Vortil\"): the drive
    // letter through the prefix's "dosdevices/<letter>:" link, each name matched ignoring the
    // case of a to z where the exact one is missing; the result ends with "/". Empty when the
    // path has no drive letter or the drive has no link.
    std::string NativePathOf(std::string_view windowsPath) const;

private:
    struct Value
    {
        std::string name;
        bool isText = false;
        std::string text;
    };

    bool readKey(const std::string& path);
    const Value* findValue(std::string_view name) const;

    std::string m_prefixRoot;
    HKEY m_rootKey = HKEY_CURRENT_USER;
    bool m_open = false;
    std::string m_currentPath;
    std::vector<Value> m_values;
};

} // namespace platform
