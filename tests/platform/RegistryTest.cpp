/*
 * Runs the registry reader against a Wine prefix built in a temporary directory, with a
 * handwritten system.reg and drive links. Tests on the fixture open keys below HKEY_LOCAL_MACHINE,
 * read values, and turn Windows folders into native paths. A separate test sets WINEPREFIX and
 * HOME to see which prefix is chosen by default, restoring both afterwards.
 */
#include "platform/Registry.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>

#include <gtest/gtest.h>

namespace platform {
namespace {

namespace fs = std::filesystem;

// A Wine prefix as Wine leaves it: a 64-bit registry holding the 32-bit program's keys under
// Wow6432Node, and drive links in dosdevices/.
const char kSystemReg[] = R"(WINE REGISTRY Version 2
;; All keys relative to \\Machine

#arch=win64

[Software\\Brennix software\\Vortil] 1700000000
#time=1da1b2c3d4e5f60
"AppDir"="C:\\program files\\VORTIL\\"
"Count"=dword:00000003
"Blob"=hex:00,01,02,\
  03,04,05
"Escapes"="a\\b\"c\nd\x151\xd83d\xde00e\101"
@="the default"

[Software\\Brennix software\\Vortil18] 1700000000
"AppDir"="C:\\not this one\\"

[Software\\Wow6432Node\\Brennix software\\Vortil18] 1700000000
"AppDir"=str(2):"D:\\Régi\\Vortil18\\"

[Software\\Other] 1700000000
"AppDir"="elsewhere"
)";

// Builds a fresh prefix for each test and removes it afterwards, so a test may overwrite
// system.reg without affecting the others.
class RegistryTest : public testing::Test
{
protected:
    void SetUp() override
    {
        // mkdtemp replaces the X characters in place, so the pattern must be a modifiable string
        // and afterwards holds the real name.
        std::string pattern = (fs::temp_directory_path() / "vortil-reg-XXXXXX").string();
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        // Resolved paths are needed for the comparisons, since the temporary directory may itself
        // be reached through a symbolic link.
        m_root = fs::canonical(pattern).string();
        m_prefix = m_root + "/prefix";
        fs::create_directories(m_prefix + "/dosdevices");
        fs::create_directories(m_prefix + "/drive_c/Program Files/Vortil");
        fs::create_directories(m_root + "/other disk/Régi/Vortil18");
        // The target is relative to dosdevices, whereas the d: link below is absolute; both forms
        // have to resolve.
        fs::create_directory_symlink("../drive_c", m_prefix + "/dosdevices/c:");
        fs::create_directory_symlink(m_root + "/other disk", m_prefix + "/dosdevices/d:");
        std::ofstream(m_prefix + "/system.reg", std::ios::binary) << kSystemReg;
    }
    void TearDown() override { fs::remove_all(m_root); }

    // The root is set but no key is open yet, so the first path a test opens starts at the root.
    TRegistry openedRegistry() const
    {
        TRegistry registry(m_prefix);
        registry.SetRootKey(HKEY_LOCAL_MACHINE);
        return registry;
    }

    std::string m_root;
    std::string m_prefix;
};

TEST_F(RegistryTest, ReadsStringValuesOfAKey)
{
    TRegistry registry = openedRegistry();
    ASSERT_TRUE(registry.OpenKeyReadOnly("Software\\Brennix software\\Vortil"));
    EXPECT_TRUE(registry.ValueExists("AppDir"));
    EXPECT_EQ(registry.ReadString("appdir"), "C:\\program files\\VORTIL\\");
    // \x151 is one character, U+0151. \xd83d\xde00 is a surrogate pair: 0x10000 + 0x3D * 0x400 +
    // 0x200 = 0x1F600; the e after its four digits is plain text. \101 is octal for 65, the letter
    // A.
    EXPECT_EQ(registry.ReadString("Escapes"), "a\\b\"c\nd\u0151\U0001F600eA");
    // The empty name stands for the key's default value, written as @ in the file.
    EXPECT_EQ(registry.ReadString(""), "the default");
    EXPECT_FALSE(registry.ValueExists("Missing"));
    EXPECT_EQ(registry.ReadString("Missing"), "");
    // A missing value reads as empty text, but one of another type raises.
    try {
        registry.ReadString("Count");
        ADD_FAILURE() << "a number read as text";
    } catch (const ERegistryException& e) {
        EXPECT_EQ(e.Message(), "Invalid data type for 'Count'");
    }
    EXPECT_THROW(registry.ReadString("Blob"), ERegistryException);
    registry.CloseKey();
    EXPECT_FALSE(registry.ValueExists("AppDir"));
    EXPECT_EQ(registry.ReadString("AppDir"), "");
}

TEST_F(RegistryTest, KeysOfA32BitProgramAreFoundUnderWow6432Node)
{
    TRegistry registry = openedRegistry();
    // A key of this name also exists outside Wow6432Node with another AppDir; the one under
    // Wow6432Node must win. The leading backslash and the different case do not matter.
    ASSERT_TRUE(registry.OpenKeyReadOnly("\\SOFTWARE\\brennix software\\Vortil18"));
    EXPECT_EQ(registry.ReadString("AppDir"), "D:\\Régi\\Vortil18\\");
    registry.CloseKey();
    ASSERT_TRUE(registry.OpenKeyReadOnly("Software\\Wow6432Node\\Brennix software\\Vortil18"));
    EXPECT_EQ(registry.ReadString("AppDir"), "D:\\Régi\\Vortil18\\");
}

TEST_F(RegistryTest, WhichKeysOpen)
{
    TRegistry registry = openedRegistry();
    // The file has no section for this key itself; it exists only as the parent of others.
    EXPECT_TRUE(registry.OpenKeyReadOnly("Software\\Brennix software")) << "it has subkeys";
    EXPECT_FALSE(registry.ValueExists("AppDir"));
    EXPECT_TRUE(registry.OpenKeyReadOnly("Vortil")) << "relative to the open key";
    EXPECT_TRUE(registry.ValueExists("AppDir"));
    // The open key is now Vortil, so this looks for a Vortil below it.
    EXPECT_FALSE(registry.OpenKeyReadOnly("Vortil"));
    EXPECT_FALSE(registry.OpenKeyReadOnly("Software\\Brennix software\\Vortil1"));
    EXPECT_FALSE(registry.OpenKeyReadOnly("Software\\Brennix"));

    TRegistry userRoot(m_prefix);
    EXPECT_EQ(userRoot.RootKey(), HKEY_CURRENT_USER);
    // The prefix has no file for the user's keys, and the machine's keys must not answer for them.
    EXPECT_FALSE(userRoot.OpenKeyReadOnly("Software\\Brennix software\\Vortil"));

    TRegistry noPrefix(m_root + "/no such prefix");
    noPrefix.SetRootKey(HKEY_LOCAL_MACHINE);
    EXPECT_FALSE(noPrefix.OpenKeyReadOnly("Software\\Brennix software\\Vortil"));

    // The key and value are present, so only the different header line can make the open fail. A
    // new registry object reads the replaced file.
    std::ofstream(m_prefix + "/system.reg", std::ios::binary)
        << "REGEDIT4\n[Software\\\\Brennix software\\\\Vortil]\n\"AppDir\"=\"C:\\\\\"\n";
    EXPECT_FALSE(openedRegistry().OpenKeyReadOnly("Software\\Brennix software\\Vortil"))
        << "not a file of Wine's";
}

TEST_F(RegistryTest, WindowsFoldersMapThroughTheDriveLinks)
{
    const TRegistry registry = openedRegistry();
    // Existing folders take their spelling from the disk, missing ones keep the given spelling,
    // and each native path ends in a slash. In the fourth case x does not exist, yet x\.. cancels
    // out. A drive without a link, a network share and a path without a drive give an empty
    // result.
    const struct
    {
        const char* windows;
        std::string native;
    } kCases[] = {
        {"C:\\program files\\VORTIL\\", m_prefix + "/drive_c/Program Files/Vortil/"},
        {"c:\\Program Files\\Vortil", m_prefix + "/drive_c/Program Files/Vortil/"},
        {"D:\\Régi\\Vortil18\\", m_root + "/other disk/Régi/Vortil18/"},
        {"D:\\RéGI\\x\\..\\.\\Vortil18\\", m_root + "/other disk/Régi/Vortil18/"},
        {"C:\\", m_prefix + "/drive_c/"},
        {"C:\\Missing\\Folder\\", m_prefix + "/drive_c/Missing/Folder/"},
        {"E:\\Vortil\\", ""},
        {"\\\\server\\share\\", ""},
        {"Vortil\\", ""},
        {"", ""},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.windows);
        EXPECT_EQ(registry.NativePathOf(c.windows), c.native);
    }
}

// Sets or unsets an environment variable for a scope and puts the earlier state back at its end,
// including the state of not being set.
class ScopedEnv
{
public:
    ScopedEnv(const char* name, const char* value) : m_name(name)
    {
        // The old value is copied because the pointer from getenv may not survive the setenv or
        // unsetenv below.
        if (const char* old = std::getenv(name)) {
            m_old = old;
        }
        if (value) {
            ::setenv(name, value, 1);
        } else {
            ::unsetenv(name);
        }
    }
    ~ScopedEnv()
    {
        if (m_old) {
            ::setenv(m_name, m_old->c_str(), 1);
        } else {
            ::unsetenv(m_name);
        }
    }

private:
    // Only the pointer is kept, so the name must outlive the object; string literals do.
    const char* m_name;
    std::optional<std::string> m_old;
};

TEST(RegistryPrefixTest, PrefixComesFromWinePrefixElseHome)
{
    const ScopedEnv home("HOME", "/home/user");
    {
        const ScopedEnv prefix("WINEPREFIX", "/opt/prefix");
        EXPECT_EQ(TRegistry::DefaultPrefix(), "/opt/prefix");
        EXPECT_EQ(TRegistry().PrefixRoot(), "/opt/prefix");
    }
    {
        // An empty WINEPREFIX counts as unset and falls back to HOME.
        const ScopedEnv prefix("WINEPREFIX", "");
        EXPECT_EQ(TRegistry::DefaultPrefix(), "/home/user/.wine");
    }
    const ScopedEnv prefix("WINEPREFIX", nullptr);
    EXPECT_EQ(TRegistry::DefaultPrefix(), "/home/user/.wine");
    const ScopedEnv noHome("HOME", nullptr);
    EXPECT_EQ(TRegistry::DefaultPrefix(), "");
}

} // namespace
} // namespace platform
