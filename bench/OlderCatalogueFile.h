#pragma once

#include <string>

#include "bench/CatalogueGenerator.h"

namespace bench {

// Writes the generator's catalogue of shape (by default about 1,000,000 records) to file in the
// layout the older versions wrote: the binary format without data-type header.
void SaveOlderLayoutCatalogue(const std::string& file, const CatalogueShape& shape = {});
// The same catalogue as a version-12 catalogue: also each file's name is its path below the
// disc's root, as the older versions stored it.
void SaveVersion12Catalogue(const std::string& file, const CatalogueShape& shape = {});

} // namespace bench
