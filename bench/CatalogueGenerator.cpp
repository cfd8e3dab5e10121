/*
 * Produces synthetic disc catalogues from one seeded random engine, which the name helper and the
 * size distribution share, so each draw shifts the values that follow it. For every disc it first
 * plans a folder tree as index links, then walks that tree in pre-order, numbering and buffering
 * the records. The buffer goes to the sink only once the disc is complete, because the disc record
 * comes first but carries the total size of its files.
 */
#include "bench/CatalogueGenerator.h"

#include <random>
#include <vector>

#include "platform/DateTime.h"

namespace bench {

namespace {

// Words are picked by index, so adding, removing or moving one changes the names that a given seed
// yields.
const char* const kWords[] = {
    "árvíztűrő", "tükörfúrógép", "nyári",      "fényképek", "őszi",      "kirándulás",
    "Balaton",   "Győr",         "Pécs",       "Debrecen",  "családi",   "születésnap",
    "karácsony", "zenék",        "régi",       "új",        "mentés",    "dokumentumok",
    "számlák",   "levelek",      "gyűjtemény", "Hortobágy", "Eger",      "Szeged",
    "Kőszeg",    "ünnep",        "esküvő",     "hegyek",    "Übersicht", "Straße",
    "Grüße",     "Été",          "Noël",       "crème",     "Příliš",    "žluťoučký",
    "kůň",       "Łódź",         "Kraków",     "São",       "Paulo",     "niño",
    "projekt",   "jelentés",     "vázlat",     "térkép",    "ütemterv",  "összesítő",
    "kép",
};
constexpr int kWordCount = sizeof(kWords) / sizeof(kWords[0]);

const char* const kExtensions[] = {".jpg", ".JPG", ".mp3", ".avi", ".doc", ".txt",
                                   ".pdf", ".zip", ".exe", ".htm", ".wav", ".xls"};
constexpr int kExtensionCount = sizeof(kExtensions) / sizeof(kExtensions[0]);

// Draws names and numbers from the caller's random engine. It holds only a reference, so the
// engine must outlive it and advances with every call.
class Names
{
public:
    explicit Names(std::mt19937& random) : m_random(random) {}

    std::string Words(int minWords, int maxWords, char separator)
    {
        const int count = Uniform(minWords, maxWords);
        std::string name;
        for (int i = 0; i < count; ++i) {
            if (i > 0) {
                name += separator;
            }
            name += kWords[Uniform(0, kWordCount - 1)];
        }
        // About one name in four gets a number after the same separator, such as
        // "Balaton_Eger_57".
        if (Uniform(0, 3) == 0) {
            name += separator + std::to_string(Uniform(1, 2010));
        }
        return name;
    }
    std::string FileName()
    {
        return Words(1, 3, Uniform(0, 1) == 0 ? ' ' : '_') +
               kExtensions[Uniform(0, kExtensionCount - 1)];
    }
    // Both bounds are inclusive, and low must not exceed high.
    int Uniform(int low, int high)
    {
        return std::uniform_int_distribution<int>(low, high)(m_random);
    }

private:
    std::mt19937& m_random;
};

// A planned folder before it has a FileID: parent and children are indexes into the disc's folder
// list, with parent -1 for a folder at the disc's root.
struct Folder
{
    int parent;
    std::string name;
    std::vector<int> children;
};

} // namespace

std::int64_t CatalogueGenerator::RecordCount() const
{
    // One disc record, plus each folder with its files: 100 folders of 99 files give 1 + 100 * 100
    // = 10,001 per disc, or 1,000,100 for 100 discs. The cast makes the multiplication 64-bit.
    const std::int64_t perDisc =
        1 + static_cast<std::int64_t>(m_shape.FoldersPerDisc) * (1 + m_shape.FilesPerFolder);
    return perDisc * m_shape.Discs;
}

void CatalogueGenerator::Generate(const std::function<void(const CatalogueEntry&)>& sink) const
{
    std::mt19937 random(m_shape.Seed);
    Names names(random);
    std::int32_t nextId = 2;
    const platform::TDateTime firstDay = platform::EncodeDate(1998, 1, 1);
    // Sizes: mostly small files, some up to several gigabytes.
    std::lognormal_distribution<double> sizes(11.0, 2.5);
    // Holds one disc's records at a time, so memory use does not grow with the number of discs.
    std::vector<CatalogueEntry> disc;

    for (int d = 0; d < m_shape.Discs; ++d) {
        disc.clear();
        std::vector<Folder> folders(static_cast<std::size_t>(m_shape.FoldersPerDisc));
        std::vector<int> roots;
        std::vector<int> depth(folders.size(), 0);
        for (int f = 0; f < m_shape.FoldersPerDisc; ++f) {
            Folder& folder = folders[static_cast<std::size_t>(f)];
            folder.name = names.Words(1, 2, ' ');
            // A parent is always an earlier folder, so the links cannot form a cycle and the
            // parent's depth is already final. The test for f == 0 comes first because Uniform(0,
            // -1) would be an invalid range.
            folder.parent = f == 0 || names.Uniform(0, 3) == 0 ? -1 : names.Uniform(0, f - 1);
            // Roots have depth 0, and a folder that would land below depth 4 becomes a root
            // instead, so paths have at most five folder names.
            if (folder.parent >= 0 && depth[static_cast<std::size_t>(folder.parent)] >= 4) {
                folder.parent = -1;
            }
            if (folder.parent < 0) {
                roots.push_back(f);
            } else {
                depth[static_cast<std::size_t>(f)] =
                    depth[static_cast<std::size_t>(folder.parent)] + 1;
                folders[static_cast<std::size_t>(folder.parent)].children.push_back(f);
            }
        }

        CatalogueEntry discEntry;
        discEntry.FileID = nextId++;
        discEntry.Nev = names.Words(1, 2, ' ');
        discEntry.HasSorszam = true;
        discEntry.Sorszam = d + 1;
        discEntry.TipusKod = 2;
        // On a disc record CDID is a random 32-bit value, possibly negative; folder and file
        // records hold the disc's FileID there.
        discEntry.CDID = static_cast<std::int32_t>(random());
        discEntry.SDirID = -1;
        discEntry.HasMegjegyzes = true;
        discEntry.Megjegyzes = "Beolvasva: " + std::to_string(m_shape.FoldersPerDisc) + " mappa, " +
                               std::to_string(m_shape.FoldersPerDisc * m_shape.FilesPerFolder) +
                               " állomány";
        disc.push_back(discEntry);
        std::int64_t occupied = 0;

        // Appends a folder, its files and then its subfolders recursively. It is a std::function
        // because the lambda has to call itself by name.
        const std::function<void(int, const std::string&, std::int32_t)> emit =
            [&](int index, const std::string& parentPath, std::int32_t parentCode) {
                const Folder& folder = folders[static_cast<std::size_t>(index)];
                CatalogueEntry entry;
                entry.FileID = nextId++;
                // A folder's Nev is its whole path from the disc's root, for example "zenék\régi",
                // while a file's Nev is the bare file name.
                entry.Nev = parentPath.empty() ? folder.name : parentPath + "\\" + folder.name;
                entry.TipusKod = 1;
                // Whole days plus a fraction of a day: 43,200 seconds add 0.5, which is noon.
                entry.Datum = firstDay + names.Uniform(0, 9000) + names.Uniform(0, 86399) / 86400.0;
                entry.Meret = -1;
                entry.CDID = discEntry.FileID;
                entry.SDirID = parentCode;
                disc.push_back(entry);
                const std::string path = entry.Nev;
                const std::int32_t code = entry.FileID;
                for (int i = 0; i < m_shape.FilesPerFolder; ++i) {
                    CatalogueEntry file;
                    file.FileID = nextId++;
                    file.Nev = names.FileName();
                    file.KategoriaKod = static_cast<std::int16_t>(names.Uniform(-1, 8));
                    file.Datum =
                        firstDay + names.Uniform(0, 9000) + names.Uniform(0, 86399) / 86400.0;
                    // The distribution has no upper limit, so the size is capped at 8,000,000,000
                    // bytes before the conversion to an integer.
                    file.Meret = static_cast<std::int64_t>(std::min(sizes(random), 8.0e9));
                    file.CDID = discEntry.FileID;
                    file.SDirID = code;
                    occupied += file.Meret;
                    disc.push_back(file);
                }
                for (int child : folder.children) {
                    emit(child, path, code);
                }
            };
        // Folders at the root get parent code 1, which no record uses as its FileID since
        // numbering starts at 2.
        for (int root : roots) {
            emit(root, "", 1);
        }
        // The total goes into the buffered copy, as discEntry was copied into the vector before
        // any file size was known.
        disc.front().Meret = occupied;
        for (const CatalogueEntry& entry : disc) {
            sink(entry);
        }
    }
}

} // namespace bench
