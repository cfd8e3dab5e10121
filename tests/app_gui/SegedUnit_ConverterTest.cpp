#include "app/gui/SegedUnit_Converter.h"

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <QProgressBar>

#include "tests/support/ReadFile.h"
#include "tests/support/TempTree.h"
#include "tests/support_qt/FakeConverterBinding.h"

namespace app {
namespace {

using testsupport::readFile;
using testsupport::TempTree;

// A program folder with the given library beside the program, or none.
struct ProgramFolder
{
    // The program file is empty because only its path is needed. The library is copied under the
    // fixed name VRTImport.so, whatever its source is called, since that is the name
    // ConverterLibraryPath gives.
    explicit ProgramFolder(const char* library)
    {
        program = tree.write("prog/Vortil", "");
        if (library != nullptr) {
            std::filesystem::copy_file(library, tree.path("prog/VRTImport.so"));
        }
    }

    TempTree tree;
    std::string program;
};

TEST(ConverterLibraryPathTest, IsTheLibraryBesideTheProgram)
{
    EXPECT_EQ(ConverterLibraryPath("/opt/vortil/Vortil"), "/opt/vortil/VRTImport.so");
    // The whole last path component is replaced, extension included, so Vortil.DLL leaves no trace
    // in the result.
    EXPECT_EQ(ConverterLibraryPath("/opt/vortil/Vortil.DLL"), "/opt/vortil/VRTImport.so");
}

// What a binding without a usable library answers: loading succeeds, nothing is bound, and the
// entry points never reach a library.
TEST(VRTImportBindingTest, WithoutAUsableLibraryNothingIsLoaded)
{
    struct Case
    {
        const char* name;
        const char* library;  // copied beside the program; nullptr for none
        const char* contents; // written as the library instead; nullptr for none
    };
    const Case kCases[] = {
        {"no file", nullptr, nullptr},
        {"not a library", nullptr, "MZ\x90\x00 this is no ELF file"},
        {"an export missing", VORTIL_FAKE_VRTIMPORT_INCOMPLETE, nullptr},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        ProgramFolder folder(c.library);
        // Runs before the binding loads, and only where no library was copied, so the text becomes
        // the whole VRTImport.so.
        if (c.contents != nullptr) {
            folder.tree.write("prog/VRTImport.so", c.contents);
        }
        TVRTImportBinding binding(ConverterLibraryPath(folder.program));
        // True here does not mean that the entry points are bound; ConverterLoaded() is what tells
        // a caller that.
        EXPECT_TRUE(binding.LoadConverterLibrary());
        EXPECT_FALSE(binding.ConverterLoaded());
        const std::string name = folder.tree.path("prog/Vortil.VRT");
        EXPECT_EQ(binding.VRTVersion(name), kCatalogueVersionUnknown);
        EXPECT_EQ(binding.VRTConvert(name, false, nullptr), kConvertReadFailed);
        EXPECT_EQ(binding.TYPConvert(name, false, nullptr), kConvertReadFailed);
        EXPECT_EQ(binding.DLLInfo(), "");
        EXPECT_TRUE(binding.FreeConverterLibrary());
        EXPECT_FALSE(binding.ConverterLoaded());
    }
}

class LoadedBindingTest : public ::testing::Test
{
protected:
    LoadedBindingTest()
        : folder(VORTIL_FAKE_VRTIMPORT), binding(ConverterLibraryPath(folder.program))
    {}

    // Must stay declared before binding, whose initialiser reads folder.program; members are built
    // in declaration order.
    ProgramFolder folder;
    TVRTImportBinding binding;
};

TEST_F(LoadedBindingTest, BindsTheLibraryAndPassesLengthPrefixedNames)
{
    ASSERT_TRUE(binding.LoadConverterLibrary());
    ASSERT_TRUE(binding.ConverterLoaded());
    const std::string name = folder.tree.path("prog/Régi katalógus.VRT");
    EXPECT_EQ(binding.VRTVersion(name), static_cast<std::int32_t>(name.size()));

    const std::string category = folder.tree.path("prog/Vortil.TYP");
    EXPECT_EQ(binding.TYPConvert(category, false, nullptr), kConvertDone);
    EXPECT_EQ(readFile(category), category);

    EXPECT_EQ(binding.DLLInfo(), "VRTImport.so (teszt) - Adatállomány átalakító");
}

TEST_F(LoadedBindingTest, TheLibraryDrivesTheCallersProgressBar)
{
    ASSERT_TRUE(binding.LoadConverterLibrary());
    QProgressBar bar;
    bar.setRange(0, 100);
    const std::string name = folder.tree.path("prog/Vortil.VRT");
    // The bar starts at 0 to 100 and ends at 150 of 200. QProgressBar ignores a value outside its
    // range, so the maximum has to be raised before the value is set.
    EXPECT_EQ(binding.VRTConvert(name, false, &bar), -3);
    EXPECT_EQ(bar.minimum(), 0);
    EXPECT_EQ(bar.maximum(), 200);
    EXPECT_EQ(bar.value(), 150);
    // The flag reaches the library as it was given.
    EXPECT_EQ(binding.VRTConvert(name, true, &bar), -1);
    // Without a bar the library gets no sink.
    EXPECT_EQ(binding.VRTConvert(name, false, nullptr), kConvertReadFailed);
}

TEST_F(LoadedBindingTest, NamesTooLongForTheLibraryNeverReachIt)
{
    ASSERT_TRUE(binding.LoadConverterLibrary());
    // A one-byte length prefix can hold at most 255, so 255 bytes still pass and one more is
    // refused before the call.
    const std::string fits(255, 'a');
    const std::string tooLong = folder.tree.path("prog/") + std::string(300, 'b') + ".TYP";
    EXPECT_EQ(binding.VRTVersion(fits), 255);
    EXPECT_EQ(binding.VRTVersion(fits + "a"), kCatalogueVersionUnknown);
    EXPECT_EQ(binding.TYPConvert(tooLong, false, nullptr), kConvertReadFailed);
    // A cut name would have been written by the stand-in.
    EXPECT_FALSE(std::filesystem::exists(tooLong.substr(0, 255)));
}

TEST_F(LoadedBindingTest, TheBindingIsNotCounted)
{
    ASSERT_TRUE(binding.LoadConverterLibrary());
    ASSERT_TRUE(binding.LoadConverterLibrary());
    // One free undoes both loads, and a further free with nothing bound still reports success.
    EXPECT_TRUE(binding.FreeConverterLibrary());
    EXPECT_FALSE(binding.ConverterLoaded());
    EXPECT_EQ(binding.VRTVersion("x"), kCatalogueVersionUnknown);
    EXPECT_TRUE(binding.FreeConverterLibrary());
    // The next caller loads it again.
    ASSERT_TRUE(binding.LoadConverterLibrary());
    EXPECT_EQ(binding.VRTVersion("xyz"), 3);
}

TEST(FakeConverterBindingTest, AnswersAsChosenAndRecordsTheCalls)
{
    testsupport::FakeConverterBinding fake;
    fake.Version = kCatalogueVersion12;
    fake.ConvertResult = kConvertReadFailed;
    std::vector<std::string> converted;
    // The hook runs for both kinds of conversion, which is why converted ends up with the .VRT and
    // the .TYP name.
    fake.OnConvert = [&](const std::string& name, QProgressBar*) { converted.push_back(name); };
    QProgressBar bar;

    ASSERT_TRUE(fake.LoadConverterLibrary());
    EXPECT_EQ(fake.VRTVersion("/a.VRT"), kCatalogueVersion12);
    EXPECT_EQ(fake.VRTConvert("/a.VRT", false, &bar), kConvertReadFailed);
    // ConvertResult governs VRTConvert only; TYPConvert keeps answering kConvertDone although a
    // read failure was chosen above.
    EXPECT_EQ(fake.TYPConvert("/a.TYP", false, &bar), kConvertDone);
    EXPECT_TRUE(fake.FreeConverterLibrary());

    EXPECT_EQ(fake.CallNames(),
              (std::vector<std::string>{"Load", "VRTVersion", "VRTConvert", "TYPConvert", "Free"}));
    // Calls are kept in order from index 0, so index 2 is the VRTConvert call after Load and
    // VRTVersion.
    EXPECT_EQ(fake.Calls()[2].FileName, "/a.VRT");
    EXPECT_EQ(fake.Calls()[2].Progress, &bar);
    EXPECT_EQ(converted, (std::vector<std::string>{"/a.VRT", "/a.TYP"}));
}

TEST(FakeConverterBindingTest, AMissingLibraryIsNotBoundAndCallsFail)
{
    testsupport::FakeConverterBinding fake;
    fake.LibraryPresent = false;
    EXPECT_TRUE(fake.LoadConverterLibrary());
    EXPECT_FALSE(fake.ConverterLoaded());
    // Unlike the real binding, which quietly answers with the unknown version, the fake raises a
    // test failure when it is called unbound. The macro catches that failure and passes only if
    // its text contains "not bound".
    EXPECT_NONFATAL_FAILURE(fake.VRTVersion("/a.VRT"), "not bound");

    // A failed load differs from an absent library: LoadConverterLibrary() now returns false,
    // while ConverterLoaded() is false in both cases.
    fake.LoadFails = true;
    EXPECT_FALSE(fake.LoadConverterLibrary());
    EXPECT_FALSE(fake.ConverterLoaded());
}

} // namespace
} // namespace app
