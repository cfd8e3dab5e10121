/*
 * Writes generated catalogues to disk in older layouts, as input for load measurements. Both
 * savers build a table in memory and pass it to one helper that switches the data-type header off;
 * the version-12 one also rewrites file names while the table is being filled.
 */
#include "bench/OlderCatalogueFile.h"

#include <cstdint>
#include <unordered_map>

#include "bench/CatalogueMemTable.h"
#include "engine/dmqMemBinaryStreamFormat.h"

namespace bench {

namespace {

void SaveWithoutHeader(dmq::TdmqMemTable& table, const std::string& file)
{
    dmq::TdmqBinaryStreamFormat format;
    format.sfDataTypeHeader = 0;
    table.SaveToFileUsingFormat(file, &format);
}

} // namespace

void SaveOlderLayoutCatalogue(const std::string& file, const CatalogueShape& shape)
{
    SaveWithoutHeader(*makeCatalogueTable({}, shape), file);
}

void SaveVersion12Catalogue(const std::string& file, const CatalogueShape& shape)
{
    std::unordered_map<std::int32_t, std::string> folders;
    SaveWithoutHeader(*makeCatalogueTable(
                          [&folders](CatalogueEntry& entry) {
                              if (entry.TipusKod == 1) {
                                  // Folders must come before their files, since a file's SDirID is
                                  // looked up here: folder 7 named "A" turns its file "b.txt" into
                                  // "A\b.txt". Files with SDirID 1 keep their bare name.
                                  folders[entry.FileID] = entry.Nev;
                              } else if (entry.TipusKod == 0 && entry.SDirID != 1) {
                                  entry.Nev = folders[entry.SDirID] + "\\" + entry.Nev;
                              }
                          },
                          shape),
                      file);
}

} // namespace bench
