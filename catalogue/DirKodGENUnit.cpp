/*
 * Gives folder paths numeric codes through a list of texts paired with numbers. GetCode strips the
 * path, asks IndexOf for an entry and appends a new one when there is none. IndexOf hashes entries
 * lazily, so appending leaves the lookup alone, while deleting, clearing or changing the mode
 * discards it.
 */
#include "catalogue/DirKodGENUnit.h"

#include "platform/Collation.h"
#include "platform/Convert.h"
#include "platform/Exceptions.h"

namespace app {

namespace {

std::string_view withoutTrailingBackslash(std::string_view path)
{
    if (!path.empty() && path.back() == '\\') {
        path.remove_suffix(1);
    }
    return path;
}

} // namespace

const std::string& TMultiStringList::Strings(int index) const
{
    checkIndex(index);
    return m_strings[static_cast<std::size_t>(index)];
}

void TMultiStringList::SetExactMatch(bool exact)
{
    // Keys of the two modes differ (raw bytes against sort keys), so a real change must drop them
    // all.
    if (exact != m_exactMatch) {
        m_exactMatch = exact;
        resetLookup();
    }
}

int TMultiStringList::IndexOf(std::string_view text) const
{
    if (!m_exactMatch && m_lookupLocale != platform::userDefaultLocale()) {
        resetLookup();
    }
    std::string key;
    // Only entries added since the last call are hashed here. An entry without a key is skipped
    // and never found.
    for (; m_lookupCount < m_strings.size(); ++m_lookupCount) {
        const std::string& entry = m_strings[m_lookupCount];
        if (lookupKey(entry, key)) {
            // try_emplace keeps the index already stored, so duplicates resolve to the first
            // entry: with "Docs" at 0 and "DOCS" at 3, both texts map to 0 when case is ignored.
            const int first =
                m_lookup.try_emplace(key, static_cast<int>(m_lookupCount)).first->second;
            if (!m_exactMatch) {
                m_lookupByText.try_emplace(entry, first);
            }
        }
    }
    // A text of an entry has that entry's key: its sort key is not computed again.
    if (!m_exactMatch) {
        const auto found = m_lookupByText.find(text);
        if (found != m_lookupByText.end()) {
            return found->second;
        }
    }
    if (!lookupKey(text, key)) {
        return -1;
    }
    const auto found = m_lookup.find(key);
    return found == m_lookup.end() ? -1 : found->second;
}

void TMultiStringList::AddWithNumber(std::string_view text, std::int32_t number)
{
    m_strings.emplace_back(text);
    m_numbers.push_back(platform::IntToStr(number));
}

std::int32_t TMultiStringList::GetWithNumber(int index) const
{
    checkIndex(index);
    return platform::StrToInt(m_numbers[static_cast<std::size_t>(index)]);
}

void TMultiStringList::Clear()
{
    m_strings.clear();
    m_numbers.clear();
    resetLookup();
}

void TMultiStringList::Delete(int index)
{
    checkIndex(index);
    m_strings.erase(m_strings.begin() + index);
    m_numbers.erase(m_numbers.begin() + index);
    // Entries after the deleted one move down by one, so the stored indexes would be wrong.
    resetLookup();
}

void TMultiStringList::checkIndex(int index) const
{
    if (index < 0 || index >= Count()) {
        throw platform::ERangeError(platform::Format("List index out of bounds (%d)", index));
    }
}

void TMultiStringList::resetLookup() const
{
    m_lookup.clear();
    m_lookupByText.clear();
    m_lookupCount = 0;
    // Exact keys do not depend on the locale, so none is recorded for them.
    m_lookupLocale = m_exactMatch ? std::string() : platform::userDefaultLocale();
}

bool TMultiStringList::lookupKey(std::string_view text, std::string& key) const
{
    if (m_exactMatch) {
        key.assign(text);
        return true;
    }
    // Equal sort keys mean exactly what CompareStringA's kCstrEqual means.
    return platform::collationSortKey(platform::kLocaleUserDefault, platform::kNormIgnoreCase, text,
                                      key);
}

std::int32_t TDirKodGen::GetCode(std::string_view path)
{
    const std::string_view key = withoutTrailingBackslash(path);
    const int index = IndexOf(key);
    // A known path returns its stored number and leaves the counter as it is.
    if (index >= 0) {
        return GetWithNumber(index);
    }
    ++m_lastCode;
    AddWithNumber(key, m_lastCode);
    return m_lastCode;
}

void TDirKodGen::ClearCodes()
{
    Clear();
    ResetCounter();
}

std::string ParentDirectoryOf(std::string_view path)
{
    const std::string_view p = withoutTrailingBackslash(path);
    const std::size_t last = p.rfind('\\');
    // For "X:\A\B\" the stripped text is "X:\A\B", its last backslash is at 4, and the first 5
    // characters give "X:\A\".
    const std::size_t k = last == std::string_view::npos ? 0 : last + 1;
    // Beyond empty input, this catches a path ending in two backslashes, where one is left after
    // stripping.
    if (k == p.size()) {
        return std::string();
    }
    return std::string(p.substr(0, k));
}

} // namespace app
