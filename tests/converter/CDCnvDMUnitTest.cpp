// The conversion data module where the library's exports cannot reach: a result that cannot be
// written back, and a backup file that cannot be replaced.

#include "converter/CDCnvDMUnit.h"

#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include "app/core/DirKodGENUnit.h"
#include "tests/converter/ConverterFiles.h"
#include "tests/support/ReadFile.h"
#include "tests/support/TempTree.h"

namespace {

using namespace convtest;
using testsupport::readFile;

// Renaming the result over the source fails, as on a full or failing disc.
class FailingReplace : public vrtimport::TDataModule1
{
protected:
    bool ReplaceSource(int fd, const std::string& temporary, const std::string&) override
    {
        ::close(fd);
        ::unlink(temporary.c_str());
        return false;
    }
};

// The immutable attribute on a file for its lifetime; Made() is false where it cannot be set.
class ImmutableFile
{
public:
    explicit ImmutableFile(std::string path) : m_path(std::move(path)) { m_made = set(true); }
    ~ImmutableFile()
    {
        if (m_made) {
            set(false);
        }
    }
    ImmutableFile(const ImmutableFile&) = delete;
    ImmutableFile& operator=(const ImmutableFile&) = delete;
    bool Made() const { return m_made; }

private:
    bool set(bool on) const
    {
        const int fd = ::open(m_path.c_str(), O_RDONLY);
        if (fd < 0) {
            return false;
        }
        int flags = 0;
        bool done = ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
        if (done) {
            flags = on ? flags | FS_IMMUTABLE_FL : flags & ~FS_IMMUTABLE_FL;
            done = ::ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
        }
        ::close(fd);
        return done;
    }

    std::string m_path;
    bool m_made = false;
};

const std::vector<OldRecord> kCatalogue = {
    {2, "CD001", app::rkDisc, 1, 7, 650'000'000},
    {3, "dir", app::rkFolder, 0, 2, -1},
    {4, "dir\\a.txt", app::rkFile, 0, 2, 10},
};

template <typename Module>
void Prepare(Module& module, app::TDirKodGen& codes, const std::string& source)
{
    module.SourceFileName = source;
    module.ShowMessages = true;
    module.DirKodGen = &codes;
}

TEST(CDCnvDMUnit, AResultThatCannotReplaceTheSourceLeavesSourceAndBackupWhole)
{
    testsupport::TempTree tree;
    const std::string old = olderCatalogue(kCatalogue);
    const std::string source = tree.write("Katalog.VRT", old);
    app::TDirKodGen codes;
    FailingReplace module;
    Prepare(module, codes, source);
    testing::internal::CaptureStderr();
    EXPECT_EQ(module.ConvertCatalogue12(), vrtimport::kConvertWriteFailed);
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "Hiba: Konvertálási hiba!\nAz átalakított állomány nem hozható létre új néven (" +
                  source + ").\n");
    EXPECT_EQ(readFile(source), old);
    EXPECT_EQ(readFile(tree.path("Katalog.CD$")), old);
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(tree.root()), {}), 2);
}

TEST(CDCnvDMUnit, TheTemporaryFileHasAUniqueNameBesideTheSource)
{
    testsupport::TempTree tree;
    const std::string source = tree.write("Katalog.VRT", olderCatalogue(kCatalogue));
    tree.write("Katalog.CD2", "another conversion's file");
    app::TDirKodGen codes;
    vrtimport::TDataModule1 module;
    Prepare(module, codes, source);
    ASSERT_EQ(module.ConvertCatalogue12(), vrtimport::kConvertDone);
    EXPECT_EQ(std::filesystem::path(module.TempFileName).parent_path(), tree.root());
    EXPECT_NE(module.TempFileName, source);
    EXPECT_FALSE(std::filesystem::exists(module.TempFileName));
    EXPECT_EQ(readFile(tree.path("Katalog.CD2")), "another conversion's file");
}

TEST(CDCnvDMUnit, AReadOnlyBackupGivesMinusOneAndLeavesTheSource)
{
    testsupport::TempTree tree;
    const std::string old = olderCatalogue(kCatalogue);
    const std::string source = tree.write("Vortil.TYP", olderCategoryFile({{1, "Video", "MPG;"}}));
    const std::string categories = readFile(source);
    tree.write("Vortil.TY$", categories);
    ImmutableFile backup(tree.path("Vortil.TY$"));
    if (!backup.Made()) {
        GTEST_SKIP() << "the immutable attribute cannot be set here";
    }
    vrtimport::TDataModule1 module;
    module.SourceFileName = source;
    EXPECT_EQ(module.ConvertTypeTable(), vrtimport::kConvertBackupFailed);
    EXPECT_EQ(readFile(source), categories);
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(tree.root()), {}), 2);
}

} // namespace
