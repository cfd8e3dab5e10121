#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "engine/DB.h"

namespace bench {

// One catalogue record in the catalogue schema; kinds 0 file, 1 folder, 2 disc.
struct CatalogueEntry
{
    std::int32_t FileID = 0;
    std::string Nev;
    bool HasSorszam = false;
    std::int32_t Sorszam = 0;
    std::int16_t TipusKod = 0;
    std::int16_t KategoriaKod = -1;
    platform::TDateTime Datum = 0;
    std::int64_t Meret = 0;
    std::int32_t CDID = 0;
    std::int32_t SDirID = 0;
    bool HasMegjegyzes = false;
    std::string Megjegyzes;
};

struct CatalogueShape
{
    int Discs = 100;
    int FoldersPerDisc = 100;
    int FilesPerFolder = 99;
    std::uint32_t Seed = 20240229;
};

// Synthetic catalogues: discs x folders x files with Hungarian and other accented names, file
// sizes up to several GB, in table order (each disc record, then its folder tree in pre-order,
// each folder record before its files and subfolders). The same shape and seed always give the
// same records.
class CatalogueGenerator
{
public:
    explicit CatalogueGenerator(CatalogueShape shape) : m_shape(shape) {}

    // Disc, folder and file records together.
    std::int64_t RecordCount() const;
    // Calls sink once per record, in table order. FileID counts from 2.
    void Generate(const std::function<void(const CatalogueEntry&)>& sink) const;

private:
    CatalogueShape m_shape;
};

} // namespace bench
