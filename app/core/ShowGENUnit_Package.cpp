/*
 * Plans the copying of a viewer package and words its failures in Hungarian, but copies nothing
 * itself. PackageFiles pairs each source with its target, and PackageClash and TPackageBuildUndo
 * both work from such a list. The undo object has to be built before the first folder or file is
 * created, because it records what is absent at that moment.
 */
#include "app/core/ShowGENUnit_Package.h"

#include <filesystem>
#include <optional>

#include <sys/stat.h>
#include <unistd.h>

#include "app/core/SegedUnit.h"
#include "platform/Exceptions.h"
#include "platform/FileReplace.h"
#include "platform/Files.h"

namespace app {

namespace {

std::string withSlash(const std::string& folder)
{
    return !folder.empty() && folder.back() == '/' ? folder : folder + "/";
}

// Compares device and inode instead of spelling, so a second path to the same file is recognised.
// When either path yields no identity the answer is false.
bool sameFile(const std::string& first, const std::string& second)
{
    const std::optional<platform::FileIdentity> a = platform::fileIdentityOf(first);
    const std::optional<platform::FileIdentity> b = platform::fileIdentityOf(second);
    return a && b && a->Device == b->Device && a->Inode == b->Inode;
}

bool entryExists(const std::string& path)
{
    struct stat info
    {};
    // lstat does not follow a symbolic link, so a link whose target is gone still counts as
    // existing and Undo leaves it alone.
    return ::lstat(path.c_str(), &info) == 0;
}

constexpr const char* kChooseAnother = "\rKérem válasszon másik mappát.";

} // namespace

std::string PackageTargetFolder(const std::string& chosenFolder)
{
    return withSlash(chosenFolder) + kPackageFolderName;
}

std::vector<TPackageFile> PackageFiles(const std::string& programPath,
                                       const std::string& catalogueFileName,
                                       const std::string& targetFolder)
{
    const std::filesystem::path folder = std::filesystem::path(programPath).parent_path();
    // withSlash would turn an empty folder into "/", so a program path without a folder part is
    // given "." first.
    const std::string program = withSlash(folder.empty() ? std::string(".") : folder.string());
    const std::string target = withSlash(targetFolder);
    using platform::FindCaseVariant;
    return {
        {FindCaseVariant(program + kLauncherFileName), FindCaseVariant(target + "Vortil")},
        {programPath, FindCaseVariant(target + "Vortil.DLL")},
        {catalogueFileName, FindCaseVariant(target + kProgramCatalogueName)},
        {FindCaseVariant(program + "Vortil.typ"), FindCaseVariant(target + "Vortil.typ")},
    };
}

std::string PackageClash(const std::vector<TPackageFile>& files, const std::string& programPath,
                         const std::string& targetFolder)
{
    const std::filesystem::path programFolder = std::filesystem::path(programPath).parent_path();
    if (sameFile(programFolder.empty() ? "." : programFolder.string(), targetFolder)) {
        return "A készlet nem kerülhet a program saját mappájába!\rA(z) " + targetFolder +
               " mappában van a futó program: a másolás a programot és a mellette lévő "
               "állományokat írná felül." +
               kChooseAnother;
    }
    for (const TPackageFile& target : files) {
        for (const TPackageFile& source : files) {
            // Each target is compared with the sources of the other copies, since an earlier copy
            // could overwrite what a later one still has to read.
            if (&source != &target && sameFile(target.Target, source.Source)) {
                return "A készlet nem készíthető el ebbe a mappába!\rA(z) " + target.Target +
                       " állomány azonos a(z) " + source.Source +
                       " forrásállománnyal: a másolás a készlet egy forrását írná felül." +
                       kChooseAnother;
            }
        }
    }
    return {};
}

std::string PackageCopyFailure(const TPackageFile& file, bool sourceFailed, int error)
{
    return "A(z) " + (sourceFailed ? file.Source : file.Target) + " állomány nem " +
           (sourceFailed ? "olvasható" : "írható") + ": " + platform::SystemErrorMessage(error);
}

std::string PackageFolderFailure(const std::string& targetFolder, int error)
{
    return "A(z) " + targetFolder +
           " mappa nem hozható létre: " + platform::SystemErrorMessage(error);
}

TPackageBuildUndo::TPackageBuildUndo(const std::string& targetFolder,
                                     const std::vector<TPackageFile>& files)
{
    std::filesystem::path folder = targetFolder;
    // A path ending in a slash has an empty last part. Reducing "a/b/" to "a/b" keeps the same
    // folder from being recorded twice.
    if (!folder.has_filename()) {
        folder = folder.parent_path();
    }
    // When only "/a" exists, "/a/b/c" records "/a/b/c" and then "/a/b". The walk ends at the first
    // existing entry, at the root, or at the empty path that a relative one runs out to.
    for (; !folder.empty() && folder != folder.root_path() && !entryExists(folder.string());
         folder = folder.parent_path()) {
        m_newFolders.push_back(folder.string());
    }
    for (const TPackageFile& file : files) {
        if (!entryExists(file.Target)) {
            m_newFiles.push_back(file.Target);
        }
    }
}

void TPackageBuildUndo::Undo() const
{
    for (const std::string& file : m_newFiles) {
        ::unlink(file.c_str());
    }
    // Files are unlinked first because rmdir removes only empty folders; a folder that holds
    // anything else stays.
    for (const std::string& folder : m_newFolders) {
        ::rmdir(folder.c_str());
    }
}

} // namespace app
