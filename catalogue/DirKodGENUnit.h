#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace app {

// A list of texts with a parallel list of numbers, paired by index: unsorted, duplicates
// accepted. Entry i of Numbers() holds the decimal text of the number that belongs to text i.
//
// Lookups find the first entry equal to a text. By default equality ignores case through the
// locale-aware comparison of the user's default locale (CompareStringA with
// kLocaleUserDefault and kNormIgnoreCase); in exact-match mode texts must be equal byte for
// byte, which is what a case-sensitive file system needs ("Docs" and "DOCS" are two folders).
// Lookups are hashed, but every result is the one a linear search from the first entry gives.
class TMultiStringList
{
public:
    TMultiStringList() = default;
    virtual ~TMultiStringList() = default;
    TMultiStringList(const TMultiStringList&) = delete;
    TMultiStringList& operator=(const TMultiStringList&) = delete;

    int Count() const { return static_cast<int>(m_strings.size()); }
    // Raises platform::ERangeError "List index out of bounds (%d)" for an index outside the list.
    const std::string& Strings(int index) const;
    const std::vector<std::string>& Numbers() const { return m_numbers; }

    bool ExactMatch() const { return m_exactMatch; }
    void SetExactMatch(bool exact);

    // The index of the first text equal to text, or -1.
    int IndexOf(std::string_view text) const;

    // Appends text and the decimal text of number.
    void AddWithNumber(std::string_view text, std::int32_t number);
    // The number stored at index. Raises platform::ERangeError as Strings does.
    std::int32_t GetWithNumber(int index) const;

    // Clears the texts and the numbers.
    virtual void Clear();
    // Deletes entry index from both lists. Raises platform::ERangeError as Strings does.
    virtual void Delete(int index);
    // Does nothing, so that a request to sort never breaks the pairing.
    virtual void Sort() {}

private:
    // Hashes texts and string views alike, so that a lookup by a view copies nothing.
    struct TextHash
    {
        using is_transparent = void;
        std::size_t operator()(std::string_view text) const
        {
            return std::hash<std::string_view>{}(text);
        }
    };

    void checkIndex(int index) const;
    void resetLookup() const;
    // The hash key of text in the current mode; false when the collator cannot give one.
    bool lookupKey(std::string_view text, std::string& key) const;

    std::vector<std::string> m_strings;
    std::vector<std::string> m_numbers;
    bool m_exactMatch = false;

    // First index of each key, over the entries [0, m_lookupCount); extended on demand and
    // rebuilt after a deletion, a change of mode or a change of the user's default locale.
    mutable std::unordered_map<std::string, int> m_lookup;
    // The same by the entries' own texts, so that looking up an entry's text needs no key.
    mutable std::unordered_map<std::string, int, TextHash, std::equal_to<>> m_lookupByText;
    mutable std::size_t m_lookupCount = 0;
    mutable std::string m_lookupLocale;
};

// Turns folder paths into folder codes. Each text is a folder path without trailing backslash,
// its number that folder's code. Codes of paths not yet seen come from a counter: the first is 1.
class TDirKodGen : public TMultiStringList
{
public:
    TDirKodGen() = default;

    // The last code the counter handed out; 0 after construction and ResetCounter.
    std::int32_t LastCode() const { return m_lastCode; }

    // The code of path (one trailing backslash ignored): the number of its first entry, or,
    // when there is none, the next counter value, which is appended with path.
    std::int32_t GetCode(std::string_view path);
    // Restarts the counter; the entries stay.
    void ResetCounter() { m_lastCode = 0; }
    // Clears the entries and restarts the counter.
    void ClearCodes();

private:
    std::int32_t m_lastCode = 0;
};

// The parent folder of path with its trailing backslash, or an empty text: "X:\A\B" and
// "X:\A\B\" give "X:\A\", "X:\A" gives "X:\", "X:\", "X:" and "" give "", "A\B" gives "A\".
std::string ParentDirectoryOf(std::string_view path);

} // namespace app
