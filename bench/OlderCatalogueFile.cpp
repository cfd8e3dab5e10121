#include "bench/OlderCatalogueFile.h"

#include "bench/CatalogueMemTable.h"
#include "engine/dmqMemBinaryStreamFormat.h"

namespace bench {

void SaveOlderLayoutCatalogue(const std::string& file)
{
    dmq::TdmqBinaryStreamFormat format;
    format.sfDataTypeHeader = 0;
    makeCatalogueTable()->SaveToFileUsingFormat(file, &format);
}

} // namespace bench
