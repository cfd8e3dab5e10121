/*
 * Fills, sorts and exports the filter window's result list. Fill walks the query and tests each
 * name with NameMatches, which expects a search text already folded by FilterSearchText. Rows hold
 * indexes into the disc list and category names kept beside them, and ColumnText turns those into
 * the texts that ExportList also uses. Sort derives a key or rank per row once and then moves the
 * rows stably. Clear has to come before a fill with another disc list, because rows left over
 * would index into the new one.
 */
#include "app/core/SzuresUnit_Filter.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <limits>
#include <map>
#include <string>

#include "app/core/FilterScope.h"
#include "catalogue/DMUnit_Schema.h"
#include "engine/DB.h"
#include "platform/Convert.h"
#include "platform/TextCompare.h"
#include "platform/Utf8.h"
#include "platform/Win1250.h"

namespace app {
namespace {

constexpr const char* kUnknownDisc = "??";

// Ranks of texts under compareTextAZ: equal texts share a rank.
std::vector<int> TextRanks(const std::vector<std::string>& texts)
{
    // Sorts indexes and leaves texts untouched, so that the ranks can be returned in the order of
    // the input. For "b", "A", "a" the sorted indexes are 1, 2, 0 and the ranks returned are 1, 0,
    // 0.
    std::vector<std::size_t> order(texts.size());
    for (std::size_t i = 0; i < order.size(); ++i) {
        order[i] = i;
    }
    std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
        return platform::compareTextAZ(texts[a], texts[b]) < 0;
    });
    std::vector<int> ranks(texts.size());
    int rank = 0;
    for (std::size_t i = 0; i < order.size(); ++i) {
        // Equal texts are neighbours after the sort, so comparing each with the one before it is
        // enough to decide whether a new rank starts.
        if (i > 0 && platform::compareTextAZ(texts[order[i - 1]], texts[order[i]]) != 0) {
            ++rank;
        }
        ranks[order[i]] = rank;
    }
    return ranks;
}

// A caption's sort key with its first 16 bytes packed in front: most comparisons end there,
// without reaching the key's own bytes elsewhere in memory.
struct NameKey
{
    // Read before the move: GCC 12's Release build wrongly calls the moved bytes uninitialized.
    explicit NameKey(std::string key)
    {
        for (std::size_t i = 0; i < 16; ++i) {
            const std::uint64_t byte = i < key.size() ? static_cast<unsigned char>(key[i]) : 0;
            // The first byte goes into the highest bits, so comparing the integers gives the same
            // order as comparing the bytes. The key "AB" gives 0x4142000000000000 in the first
            // word, and missing bytes count as zero.
            Prefix[i / 8] |= byte << (8 * (7 - i % 8));
        }
        Full = std::move(key);
    }
    bool operator<(const NameKey& other) const
    {
        // Different prefixes settle the order. Equal ones do not prove equal keys, because the
        // keys may differ after byte 16 or one may end where the other has a zero byte, so the
        // full strings decide then.
        if (Prefix != other.Prefix) {
            return Prefix < other.Prefix;
        }
        return Full < other.Full;
    }

    std::array<std::uint64_t, 2> Prefix{};
    std::string Full;
};

// CompareNumericText's reading of a number: an empty text is 0.
bool NumericValue(std::string_view text, std::int64_t& value)
{
    if (text.empty()) {
        value = 0;
        return true;
    }
    return platform::TryStrToInt64(text, value);
}

} // namespace

// Folds and encodes each character separately, so that plain byte comparison of two keys can
// replace a text comparison while sorting. ASCII takes the short path and needs no decoding.
std::string TextSortKeyAZ(std::string_view text)
{
    std::string key;
    key.reserve(text.size());
    for (std::size_t pos = 0; pos < text.size();) {
        const auto byte = static_cast<unsigned char>(text[pos]);
        if (byte < 0x80) {
            key += static_cast<char>(byte >= 'a' && byte <= 'z' ? byte - ('a' - 'A') : byte);
            ++pos;
            continue;
        }
        // The code keys of compareCharByCodes: the code page's byte, else after all of them.
        const char32_t c = platform::utf8Next(text, pos);
        const int codePage = platform::unicodeToWin1250(c);
        const std::uint32_t code = codePage >= 0 ? static_cast<std::uint32_t>(codePage) : 0x100 + c;
        // 0xFF is reserved as the lead byte of the long form, so code 0xFF itself is written long
        // too and all long forms sort after the one-byte codes. A character outside the code page
        // such as U+4E2D has code 0x100 + 0x4E2D = 0x4F2D and becomes FF 00 4F 2D.
        if (code < 0xFF) {
            key += static_cast<char>(code);
        } else {
            key += static_cast<char>(0xFF);
            key += static_cast<char>(code >> 16);
            key += static_cast<char>((code >> 8) & 0xFF);
            key += static_cast<char>(code & 0xFF);
        }
    }
    return key;
}

// The emptiness test trims the text but the length test counts blanks as typed, so "ab" followed
// by two blanks has 4 characters and raises no warning. An empty text with one category selected
// gives ShortNamePart, not NoCondition.
TFilterWarning FilterWarningFor(std::string_view typed, bool allCategories)
{
    if (platform::Trim(typed).empty() && allCategories) {
        return TFilterWarning::NoCondition;
    }
    if (platform::utf8Length(typed) < 4) {
        return TFilterWarning::ShortNamePart;
    }
    return TFilterWarning::None;
}

std::string FilterSearchText(std::string_view typed)
{
    return platform::upperCaseAZ(platform::Trim(typed));
}

std::string FilterExpression(bool filesOnly, std::optional<int> categoryId)
{
    // The comparison with rkDisc takes in files and folders with a single condition and leaves
    // disc records out.
    std::string expression =
        std::string(TCatalogueFields::kTipusKod) +
        (filesOnly ? "=" + std::to_string(rkFile) : "<" + std::to_string(rkDisc));
    if (categoryId) {
        expression += std::string(" AND ") + TCatalogueFields::kKategoriaKod + "=" +
                      std::to_string(*categoryId);
    }
    return expression;
}

std::string CutFilterText(std::string_view text)
{
    return std::string(platform::utf8Left(text, kLastFilterTextLength));
}

// Tries each possible start in the name and compares byte by byte. Bytes outside a to z are
// compared as they are, so accented letters match only in the same case. searchText must be folded
// beforehand: a lower-case letter after its first byte would never match.
bool NameMatches(std::string_view nev, std::string_view searchText)
{
    if (searchText.empty()) {
        return true;
    }
    // This check also keeps the unsigned subtraction for last from wrapping around when the name
    // is shorter than the search text.
    if (nev.size() < searchText.size()) {
        return false;
    }
    // searchText is folded already: only the name's bytes need folding, and a start is a byte
    // equal to its first byte in either case.
    const auto fold = [](char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 32) : c; };
    const char first = searchText.front();
    const char lower = first >= 'A' && first <= 'Z' ? static_cast<char>(first + 32) : first;
    const std::size_t last = nev.size() - searchText.size();
    for (std::size_t i = 0; i <= last; ++i) {
        if (nev[i] != first && nev[i] != lower) {
            continue;
        }
        // Starts at 1 because the first byte has just been matched. The index i + j stays inside
        // the name since i is at most last.
        std::size_t j = 1;
        while (j < searchText.size() && fold(nev[i + j]) == searchText[j]) {
            ++j;
        }
        if (j == searchText.size()) {
            return true;
        }
    }
    return false;
}

std::string TFilterResult::DiscNumber(std::int32_t disc) const
{
    return disc < 0 ? kUnknownDisc : m_discs[static_cast<std::size_t>(disc)].Number;
}

std::string TFilterResult::DiscLabel(std::int32_t disc) const
{
    return disc < 0 ? kUnknownDisc : m_discs[static_cast<std::size_t>(disc)].Label;
}

// The row must be below RowCount(), as it is not checked. An unknown column gives an empty text.
std::string TFilterResult::ColumnText(std::size_t row, int column) const
{
    const TFilterRow& r = m_rows[row];
    switch (column) {
    case fcName:
        return r.Caption;
    case fcSize:
        if (r.Kind == rkFolder) {
            return kFolderSizeText;
        }
        // A file of size 0 shows an empty text; Fill also stores 0 for a file whose size is null,
        // so the two look alike here.
        return r.Size == 0 ? std::string() : platform::formatThousands(r.Size);
    case fcCategory:
        return m_categoryNames[static_cast<std::size_t>(r.Category)];
    case fcDate:
        return r.HasDate ? platform::DateTimeToStr(r.Date) : std::string();
    case fcDiscNumber:
        return DiscNumber(r.Disc);
    case fcDiscLabel:
        return DiscLabel(r.Disc);
    case fcKind:
        return std::to_string(r.Kind);
    default:
        return {};
    }
}

// The category list goes back to its single empty entry instead of becoming empty, because rows
// without a category use index 0 and ColumnText reads it without a check.
void TFilterResult::Clear()
{
    m_rows.clear();
    // clear() keeps the allocated capacity; this asks for the memory of a long list to be given
    // back.
    m_rows.shrink_to_fit();
    m_discs.clear();
    m_categoryNames.assign(1, std::string());
}

void TFilterResult::Truncate(std::size_t count)
{
    if (count < m_rows.size()) {
        m_rows.erase(m_rows.begin() + static_cast<std::ptrdiff_t>(count), m_rows.end());
    }
}

std::size_t TFilterResult::Fill(db::TDataSet& query, std::string_view searchText,
                                TFolderPaths& folders, const std::vector<TDiscItem>& discs,
                                const std::unordered_map<int, std::string>& categories,
                                const TFilterFillHooks& hooks)
{
    // Replaces the disc list, while rows and category names are appended to what is already there.
    // The copy keeps the disc indexes usable after the caller's list changes.
    m_discs = discs;
    // The first item of each FileID, as GetDiscNumberAndLabel finds it.
    std::unordered_map<std::int32_t, std::int32_t> discRows;
    for (std::size_t i = 0; i < m_discs.size(); ++i) {
        // try_emplace keeps the entry already present, so a repeated FileID stays with its first
        // position in the list.
        discRows.try_emplace(m_discs[i].FileID, static_cast<std::int32_t>(i));
    }
    std::unordered_map<int, std::int32_t> categoryRows;

    const TCatalogueFields fields(query);
    const db::TField& fileId = fields.FileID;
    const db::TField& nev = fields.Nev;
    const db::TField& kind = fields.TipusKod;
    const db::TField& category = fields.KategoriaKod;
    const db::TField& datum = fields.Datum;
    const db::TField& meret = fields.Meret;
    const db::TField& cdid = fields.CDID;
    const db::TField& sdirId = fields.SDirID;
    // The name is read into a buffer of the field's native size: no allocation per record.
    std::string buffer(static_cast<std::size_t>(nev.DataSize()) + 1, '\0');

    // Files whose folder the walk had not passed yet: (row, folder code).
    std::vector<std::pair<std::size_t, std::int32_t>> unresolved;
    std::size_t visited = 0;
    query.First();
    while (!query.Eof() && !hooks.CancelRequested()) {
        hooks.ProcessMessages();
        ++visited;
        std::string_view name;
        // The view points into the shared buffer, which the next record overwrites, so whatever
        // outlives this pass has to be copied. When GetData returns false the name stays empty,
        // and only an empty search text matches it.
        if (nev.GetData(buffer.data())) {
            name = std::string_view(buffer.data(), std::strlen(buffer.data()));
        }
        // Runs before the name test, because a folder that does not match may still hold files
        // that do and need its path.
        if (folders.Collect && kind.AsInteger() == rkFolder) {
            folders.Paths.try_emplace(fileId.AsInteger(), name);
        }
        if (NameMatches(name, searchText)) {
            TFilterRow& row = m_rows.emplace_back();
            row.FileID = fileId.AsInteger();
            row.Kind = static_cast<std::int16_t>(kind.AsInteger());
            if (row.Kind == rkFolder) {
                // A folder's record already holds its whole path, so nothing is put in front of
                // it.
                row.Caption = name;
            } else {
                const std::int32_t code = sdirId.AsInteger();
                const auto folder = folders.Paths.find(code);
                if (folder != folders.Paths.end()) {
                    // An empty path gets no backslash. With the path "Docs\Old" and the name
                    // "a.txt" the caption becomes "Docs\Old\a.txt".
                    if (!folder->second.empty()) {
                        row.Caption.reserve(folder->second.size() + 1 + name.size());
                        row.Caption = folder->second;
                        row.Caption += '\\';
                    }
                } else if (folders.Collect) {
                    // Remembers the row by its index, because references into m_rows become
                    // invalid when a later row makes the vector grow. The caption holds the bare
                    // name until the pass after the walk.
                    unresolved.emplace_back(m_rows.size() - 1, code);
                }
                row.Caption += name;
                row.Size = meret.IsNull() ? 0 : meret.AsLargeInt();
            }
            row.HasDate = !datum.IsNull();
            if (row.HasDate) {
                row.Date = datum.AsDateTime();
            }
            const auto disc = discRows.find(cdid.AsInteger());
            row.Disc = disc == discRows.end() ? -1 : disc->second;
            const int categoryId = category.AsInteger();
            // Each category code is looked up once per fill. A code that categories does not know
            // keeps the initial 0, the empty name, and a known one gets the index its name is
            // about to take in m_categoryNames.
            auto [known, added] = categoryRows.try_emplace(categoryId, 0);
            if (added) {
                const auto found = categories.find(categoryId);
                if (found != categories.end()) {
                    known->second = static_cast<std::int32_t>(m_categoryNames.size());
                    m_categoryNames.push_back(found->second);
                }
            }
            row.Category = known->second;
        }
        query.Next();
    }
    // Files can come before their folder in the walk, so their paths are added once the folders
    // are known. After a complete walk the collected paths suffice; otherwise Complete has to be
    // set, since calling an empty std::function throws.
    if (!unresolved.empty()) {
        // A walk that stopped early has not seen every folder.
        if (!query.Eof()) {
            folders.Paths = folders.Complete();
        }
        for (const auto& [row, code] : unresolved) {
            const auto folder = folders.Paths.find(code);
            // A folder code that is still unknown leaves the file with its bare name, just like an
            // empty path.
            if (folder != folders.Paths.end() && !folder->second.empty()) {
                std::string& caption = m_rows[row].Caption;
                caption.insert(0, folder->second + '\\');
            }
        }
    }
    return visited;
}

// Sorts positions in keys first and moves the rows afterwards. With places 0, 2, 5 and keys 30,
// 10, 20 the order is 1, 2, 0, so the rows from 2, 5 and 0 end up at 0, 2 and 5.
template <typename Key>
void TFilterResult::SortPlaces(const std::vector<std::uint32_t>& places,
                               const std::vector<Key>& keys)
{
    std::vector<std::uint32_t> order(places.size());
    for (std::uint32_t i = 0; i < order.size(); ++i) {
        order[i] = i;
    }
    std::stable_sort(order.begin(), order.end(),
                     [&](std::uint32_t a, std::uint32_t b) { return keys[a] < keys[b]; });
    // All affected rows are moved out before any is written back, as writing directly would
    // overwrite rows that have yet to move.
    std::vector<TFilterRow> moved;
    moved.reserve(places.size());
    for (const std::uint32_t i : order) {
        moved.push_back(std::move(m_rows[places[i]]));
    }
    for (std::size_t i = 0; i < places.size(); ++i) {
        m_rows[places[i]] = std::move(moved[i]);
    }
}

// Collects the keys in row order, which makes places ascending as SortPlaces needs. Each key is
// computed once per row, not once per comparison.
template <typename Key, typename KeyOf>
void TFilterResult::SortRowsBy(KeyOf keyOf)
{
    std::vector<std::uint32_t> places;
    std::vector<Key> keys;
    places.reserve(m_rows.size());
    keys.reserve(m_rows.size());
    for (std::uint32_t i = 0; i < m_rows.size(); ++i) {
        if (std::optional<Key> key = keyOf(m_rows[i])) {
            places.push_back(i);
            keys.push_back(std::move(*key));
        }
    }
    SortPlaces(places, keys);
}

void TFilterResult::SortPass(int column)
{
    switch (column) {
    case fcName:
        SortRowsBy<NameKey>([](const TFilterRow& r) -> std::optional<NameKey> {
            // The key's byte order equals compareTextAZ's order, so no caption has to be decoded
            // during the sort.
            return NameKey(TextSortKeyAZ(r.Caption));
        });
        return;
    case fcSize:
        // "[Mappa]" is no number: folders keep their places.
        SortRowsBy<std::int64_t>([](const TFilterRow& r) -> std::optional<std::int64_t> {
            if (r.Kind == rkFolder) {
                return std::nullopt;
            }
            return r.Size;
        });
        return;
    case fcCategory: {
        // Ranks the few distinct names once, so rows compare by integer. Names that differ only in
        // the case of a to z share a rank, and their rows keep their order.
        const std::vector<int> ranks = TextRanks(m_categoryNames);
        SortRowsBy<int>([&](const TFilterRow& r) -> std::optional<int> {
            return ranks[static_cast<std::size_t>(r.Category)];
        });
        return;
    }
    case fcDate:
        SortRowsBy<double>([](const TFilterRow& r) -> std::optional<double> {
            // Negative infinity is below every stored finite date, so rows without a date come
            // first and stay in order among themselves.
            return r.HasDate ? r.Date : -std::numeric_limits<double>::infinity();
        });
        return;
    case fcDiscNumber: {
        // "??" and any other text that is no number keep their places.
        std::vector<std::optional<std::int64_t>> numbers(m_discs.size());
        // Parses each disc's number once, however many rows refer to it. An entry left without a
        // value gives its rows no key.
        for (std::size_t i = 0; i < m_discs.size(); ++i) {
            std::int64_t value = 0;
            if (NumericValue(m_discs[i].Number, value)) {
                numbers[i] = value;
            }
        }
        SortRowsBy<std::int64_t>([&](const TFilterRow& r) -> std::optional<std::int64_t> {
            if (r.Disc < 0) {
                return std::nullopt;
            }
            return numbers[static_cast<std::size_t>(r.Disc)];
        });
        return;
    }
    case fcDiscLabel: {
        // The last rank is the unknown disc's "??".
        std::vector<std::string> labels;
        for (const TDiscItem& disc : m_discs) {
            labels.push_back(disc.Label);
        }
        labels.emplace_back(kUnknownDisc);
        const std::vector<int> ranks = TextRanks(labels);
        SortRowsBy<int>([&](const TFilterRow& r) -> std::optional<int> {
            // The unknown text was appended after the discs' labels, so with 3 discs there are 4
            // ranks and index 3 belongs to it. It sorts among the labels by its text, not at
            // either end.
            return ranks[r.Disc < 0 ? ranks.size() - 1 : static_cast<std::size_t>(r.Disc)];
        });
        return;
    }
    case fcKind: {
        // Gathers the distinct kinds first and ranks their decimal texts, because the column sorts
        // as text: a kind 10 would come before 2.
        std::map<std::int16_t, int> ranks;
        for (const TFilterRow& r : m_rows) {
            ranks.try_emplace(r.Kind, 0);
        }
        std::vector<std::string> texts;
        for (const auto& [kind, rank] : ranks) {
            texts.push_back(std::to_string(kind));
        }
        const std::vector<int> textRanks = TextRanks(texts);
        int i = 0;
        for (auto& [kind, rank] : ranks) {
            // Both loops walk the map in the same key order, so the running index pairs each kind
            // with the rank of its own text.
            rank = textRanks[static_cast<std::size_t>(i++)];
        }
        SortRowsBy<int>(
            [&](const TFilterRow& r) -> std::optional<int> { return ranks.at(r.Kind); });
        return;
    }
    default:
        return;
    }
}

// The stable second pass keeps the kind order wherever the column's values are equal, so files
// come before folders there. In the size column, where folders have no key, they stay behind all
// the files that the first pass put in front.
void TFilterResult::Sort(int column)
{
    SortColumn = fcKind;
    SortPass(SortColumn);
    SortColumn = column;
    SortPass(SortColumn);
}

TExportList TFilterResult::ExportList(const std::vector<std::string>& titles) const
{
    TExportList list;
    list.Titles = titles;
    list.Rows.reserve(m_rows.size());
    for (std::size_t row = 0; row < m_rows.size(); ++row) {
        std::vector<std::string>& texts = list.Rows.emplace_back();
        texts.reserve(fcKind);
        // fcKind is the last column, so stopping before it exports columns 0 to 5 and leaves the
        // hidden one out.
        for (int column = 0; column < fcKind; ++column) {
            texts.push_back(ColumnText(row, column));
        }
    }
    return list;
}

std::unordered_map<std::int32_t, std::string> FolderPaths(db::TDataSet& query)
{
    std::unordered_map<std::int32_t, std::string> folders;
    const TCatalogueFields f(query);
    // The engine's filter skips the other records without reading them into the cursor.
    const FilterScope onlyFolders(query, std::string(TCatalogueFields::kTipusKod) + "=" +
                                             std::to_string(rkFolder));
    // The filter is in force only while onlyFolders lives, so the whole walk has to stay within
    // its scope. First() moves the cursor, and the caller's position is not restored.
    for (query.First(); !query.Eof(); query.Next()) {
        if (f.TipusKod.AsInteger() == rkFolder) {
            folders.try_emplace(f.FileID.AsInteger(), f.Nev.AsString());
        }
    }
    return folders;
}

} // namespace app
