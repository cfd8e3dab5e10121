/*
 * Reads compiled HTML help (CHM) files through chm_lib, whose functions are looked up in a shared
 * library at run time. Opening a file first collects its object names, because look-ups by name,
 * and so reads, search that list. The system data is read next, through the same look-up, for the
 * contents file, index file, default topic and title. The free functions at the end work on text
 * already read: one builds a tree from a sitemap, the others find a page's declared charset and
 * turn the page into UTF-8.
 */
#include "app/core/ChmFile.h"

#include <algorithm>
#include <utility>

#include <chm_lib.h>
#include <unicode/ucnv.h>

#include "platform/Ascii.h"
#include "platform/SharedLibrary.h"
#include "platform/TextCompare.h"
#include "platform/Utf8.h"
#include "platform/Win1250.h"

namespace app {
namespace {

// Larger objects are not read: no help page or picture comes near it, a damaged file may
// claim anything.
constexpr std::uint64_t kMaxObjectSize = 64 * 1024 * 1024;

// Folds only A to Z, so accented letters must match exactly. The sizes are compared first, which
// spares the two lowered copies for most unequal names.
bool EqualFoldAZ(std::string_view a, std::string_view b)
{
    return a.size() == b.size() && platform::lowerCaseAZ(a) == platform::lowerCaseAZ(b);
}

bool EndsWithFoldAZ(std::string_view text, std::string_view tail)
{
    return text.size() >= tail.size() && EqualFoldAZ(text.substr(text.size() - tail.size()), tail);
}

// Starts from the highest byte and shifts it up as lower ones join: the bytes 34 12 with size 2
// give 0x12, then 0x1234. Bounds are not checked here, so the caller must know that at + size lies
// within bytes.
std::uint32_t ReadLE(std::string_view bytes, std::size_t at, int size)
{
    std::uint32_t value = 0;
    for (int i = size - 1; i >= 0; --i) {
        value = value << 8 | static_cast<unsigned char>(bytes[at + static_cast<std::size_t>(i)]);
    }
    return value;
}

// A zero-terminated text of the file's system data, as UTF-8.
std::string SystemText(std::string_view bytes)
{
    // Without a zero byte, find gives npos and substr takes the whole record.
    const std::size_t end = bytes.find('\0');
    const std::string_view text = bytes.substr(0, end);
    // The text carries no charset of its own: what is valid UTF-8 is kept, anything else is taken
    // as Windows-1250.
    return platform::utf8IsValid(text) ? std::string(text) : platform::win1250ToUtf8(text);
}

// Converts with ICU from the named charset to UTF-8. A charset name ICU doesn't know, or a failed
// conversion, falls back to Windows-1250, so the caller gets text in either case.
std::string DecodeCharset(std::string_view bytes, const std::string& charset)
{
    UErrorCode status = U_ZERO_ERROR;
    UConverter* converter = ucnv_open(charset.c_str(), &status);
    if (U_FAILURE(status)) {
        return platform::win1250ToUtf8(bytes);
    }
    // Four output bytes for each input byte, plus four. Outgrowing this would be an ICU failure
    // and end in the fallback below, not in a cut text.
    std::string text(bytes.size() * 4 + 4, '\0');
    UConverter* utf8 = ucnv_open("UTF-8", &status);
    const char* source = bytes.data();
    char* target = text.data();
    // The null pivot arguments make ICU use its own intermediate buffer, which it allows only when
    // the whole input is converted in one call, hence the flush flag. The call moves target
    // forward, and the final length comes from that.
    ucnv_convertEx(utf8, converter, &target, text.data() + text.size(), &source,
                   bytes.data() + bytes.size(), nullptr, nullptr, nullptr, nullptr, true, true,
                   &status);
    ucnv_close(utf8);
    ucnv_close(converter);
    if (U_FAILURE(status)) {
        return platform::win1250ToUtf8(bytes);
    }
    text.resize(static_cast<std::size_t>(target - text.data()));
    return text;
}

// The value of an attribute inside a tag's text ("param name=Local value='a.htm'"), with the
// character references of a sitemap decoded; nullopt when the tag has no such attribute.
std::optional<std::string> Attribute(std::string_view tag, std::string_view name)
{
    const std::string lower = platform::lowerCaseAZ(tag);
    std::size_t at = 0;
    while ((at = lower.find(name, at)) != std::string::npos) {
        // A match counts only after white space and before an equals sign, so looking for "name"
        // passes over "filename=" and goes on searching behind it.
        const bool starts = at > 0 && (lower[at - 1] == ' ' || lower[at - 1] == '\t' ||
                                       lower[at - 1] == '\n' || lower[at - 1] == '\r');
        std::size_t p = at + name.size();
        while (p < lower.size() && lower[p] == ' ') {
            ++p;
        }
        if (!starts || p >= lower.size() || lower[p] != '=') {
            at += name.size();
            continue;
        }
        ++p;
        while (p < lower.size() && lower[p] == ' ') {
            ++p;
        }
        std::size_t end = 0;
        if (p < tag.size() && (tag[p] == '"' || tag[p] == '\'')) {
            end = tag.find(tag[p], p + 1);
            ++p;
        } else {
            end = tag.find_first_of(" \t\r\n", p);
        }
        // A missing closing quote, or an unquoted value that is last in the tag, runs to the end
        // of the tag.
        if (end == std::string::npos) {
            end = tag.size();
        }
        std::string value;
        const std::string_view raw = tag.substr(p, end - p);
        for (std::size_t i = 0; i < raw.size(); ++i) {
            if (raw[i] != '&') {
                value += raw[i];
                continue;
            }
            // Without a semicolon the entity stays empty, decoded stays 0, and the ampersand is
            // copied as an ordinary character.
            const std::size_t semi = raw.find(';', i);
            const std::string_view entity =
                semi == std::string::npos ? std::string_view() : raw.substr(i + 1, semi - i - 1);
            char32_t decoded = 0;
            if (entity == "amp") {
                decoded = '&';
            } else if (entity == "lt") {
                decoded = '<';
            } else if (entity == "gt") {
                decoded = '>';
            } else if (entity == "quot") {
                decoded = '"';
            } else if (entity.size() > 1 && entity[0] == '#') {
                const bool hex = entity[1] == 'x' || entity[1] == 'X';
                for (char c : entity.substr(hex ? 2 : 1)) {
                    const int digit =
                        hex || (c >= '0' && c <= '9') ? platform::hexDigitValue(c) : -1;
                    // Checking the range before each multiplication keeps a long run of digits
                    // from wrapping round 32 bits. For "&#225;" decoded goes 2, 22, 225, which is
                    // U+00E1.
                    if (digit < 0 || decoded > 0x10FFFF) {
                        decoded = 0;
                        break;
                    }
                    decoded = decoded * (hex ? 16 : 10) + static_cast<char32_t>(digit);
                }
            }
            // Zero marks an unknown or malformed reference. Only its ampersand is copied and i
            // stays put, so the characters after it follow as plain text.
            if (decoded == 0 || decoded > 0x10FFFF) {
                value += raw[i];
                continue;
            }
            platform::utf8Append(value, decoded);
            // Continues behind the semicolon, as the loop's own step moves past it.
            i = semi;
        }
        return value;
    }
    return std::nullopt;
}

} // namespace

// The pointer types come from chm_lib's own declarations, so the calls match the header's
// signatures although the addresses are found at run time.
struct TChmLibrary::Functions
{
    decltype(&chm_open) Open = nullptr;
    decltype(&chm_close) Close = nullptr;
    decltype(&chm_resolve_object) Resolve = nullptr;
    decltype(&chm_retrieve_object) Retrieve = nullptr;
    decltype(&chm_enumerate) Enumerate = nullptr;
};

// Gives null when the library cannot be opened or lacks one of the five functions, so code holding
// a TChmLibrary can call each pointer without testing it.
std::shared_ptr<const TChmLibrary> TChmLibrary::Load(const std::string& path)
{
    std::shared_ptr<TChmLibrary> library(new TChmLibrary);
    if (!library->m_library.open(path)) {
        return nullptr;
    }
    library->m_functions = std::make_unique<Functions>();
    Functions& f = *library->m_functions;
    const platform::SharedLibrary& so = library->m_library;
    if (!so.resolve("chm_open", f.Open) || !so.resolve("chm_close", f.Close) ||
        !so.resolve("chm_resolve_object", f.Resolve) ||
        !so.resolve("chm_retrieve_object", f.Retrieve) ||
        !so.resolve("chm_enumerate", f.Enumerate)) {
        return nullptr;
    }
    return library;
}

// Defaulted here because Functions is complete only in this file, and deleting it needs the full
// type.
TChmLibrary::~TChmLibrary() = default;

std::unique_ptr<TChmFile> TChmFile::Open(std::shared_ptr<const TChmLibrary> library,
                                         const std::string& path)
{
    if (library == nullptr) {
        return nullptr;
    }
    chmFile* handle = library->m_functions->Open(path.c_str());
    if (handle == nullptr) {
        return nullptr;
    }
    std::unique_ptr<TChmFile> file(new TChmFile(std::move(library), handle));
    // Must follow the constructor: reading the system data goes through Find, which needs the
    // names the constructor collects.
    file->ReadSystemData();
    return file;
}

// Holds a share of the library so that its functions can still be called when the destructor
// closes the handle. The lambda captures nothing, as it has to convert to a C function pointer;
// the name list reaches it through the context argument.
TChmFile::TChmFile(std::shared_ptr<const TChmLibrary> library, chmFile* handle)
    : m_library(std::move(library)), m_handle(handle)
{
    m_library->m_functions->Enumerate(
        m_handle, CHM_ENUMERATE_ALL,
        [](chmFile*, chmUnitInfo* unit, void* names) {
            static_cast<std::vector<std::string>*>(names)->emplace_back(unit->path);
            return CHM_ENUMERATOR_CONTINUE;
        },
        &m_names);
}

TChmFile::~TChmFile()
{
    m_library->m_functions->Close(m_handle);
}

// Gives the object's name as the file spells it, or an empty string. An exact match anywhere in
// the list beats one that differs in case, hence two passes: "Start.htm" becomes "/Start.htm" and
// finds "/start.htm" only if no exact name exists.
std::string TChmFile::Find(std::string_view name) const
{
    std::string wanted = name.starts_with('/') ? std::string(name) : "/" + std::string(name);
    for (const std::string& object : m_names) {
        if (object == wanted) {
            return object;
        }
    }
    for (const std::string& object : m_names) {
        if (EqualFoldAZ(object, wanted)) {
            return object;
        }
    }
    return {};
}

// An empty object gives an empty string, while nullopt means not found, too large or not fully
// readable.
std::optional<std::string> TChmFile::Read(std::string_view name) const
{
    const std::string object = Find(name);
    if (object.empty()) {
        return std::nullopt;
    }
    chmUnitInfo unit{};
    // The length comes from the file, so it is checked before the buffer is allocated.
    if (m_library->m_functions->Resolve(m_handle, object.c_str(), &unit) != CHM_RESOLVE_SUCCESS ||
        unit.length > kMaxObjectSize) {
        return std::nullopt;
    }
    std::string bytes(static_cast<std::size_t>(unit.length), '\0');
    if (unit.length == 0) {
        return bytes;
    }
    const std::int64_t read = m_library->m_functions->Retrieve(
        m_handle, &unit, reinterpret_cast<unsigned char*>(bytes.data()), 0,
        static_cast<std::int64_t>(unit.length));
    // A partial read counts as a failure, otherwise the tail of the buffer would pass for content
    // as zero bytes.
    if (read != static_cast<std::int64_t>(unit.length)) {
        return std::nullopt;
    }
    return bytes;
}

void TChmFile::ReadSystemData()
{
    // A version, then records of a 16-bit code, a 16-bit length and that many bytes.
    if (const std::optional<std::string> system = Read("/#SYSTEM"); system) {
        // Skips the four bytes of the version. A record at 4 with length 5 has its text at 8 to
        // 12, and the next record starts at 13.
        std::size_t at = 4;
        while (at + 4 <= system->size()) {
            const std::uint32_t code = ReadLE(*system, at, 2);
            const std::size_t length = ReadLE(*system, at + 2, 2);
            at += 4;
            // The loop condition keeps at within the data, so the subtraction cannot wrap. A
            // record that claims more than is left ends the walk, and the values read before it
            // stay.
            if (length > system->size() - at) {
                break;
            }
            const std::string text = SystemText(std::string_view(*system).substr(at, length));
            switch (code) {
            case 0:
                m_contentsFile = text;
                break;
            case 1:
                m_indexFile = text;
                break;
            case 2:
                m_defaultTopic = text;
                break;
            case 3:
                m_title = text;
                break;
            default:
                break;
            }
            at += length;
        }
    }
    // Fills in what the records left empty with the first object of the fitting extension. The
    // leading slash is dropped; Find adds it again on look-up.
    for (const std::string& object : m_names) {
        if (m_contentsFile.empty() && EndsWithFoldAZ(object, ".hhc")) {
            m_contentsFile = object.substr(1);
        }
        if (m_indexFile.empty() && EndsWithFoldAZ(object, ".hhk")) {
            m_indexFile = object.substr(1);
        }
    }
}

std::string TChmFile::TopicOfContext(std::uint32_t context) const
{
    // The map: its byte length, then pairs of a context number and an offset into the
    // strings, which hold the topic's name as the help compiler was given it.
    const std::optional<std::string> map = Read("/#IVB");
    const std::optional<std::string> strings = Read("/#STRINGS");
    if (!map || !strings || map->size() < 4) {
        return {};
    }
    // The stated length is capped by the bytes present. With 16 the pairs at 4 and 12 are read,
    // and the loop stops at 20.
    const std::size_t size = std::min<std::size_t>(ReadLE(*map, 0, 4), map->size() - 4);
    for (std::size_t at = 4; at + 8 <= 4 + size; at += 8) {
        if (ReadLE(*map, at, 4) != context) {
            continue;
        }
        const std::size_t offset = ReadLE(*map, at + 4, 4);
        if (offset >= strings->size()) {
            return {};
        }
        std::string_view topic = std::string_view(*strings).substr(offset);
        topic = topic.substr(0, topic.find('\0'));
        // Some compilers keep the folder of the project in front: the longest tail that names
        // an object is the topic.
        while (!topic.empty()) {
            // For "/proj/html/a.htm" this tries the whole name, then "/html/a.htm", then "/a.htm".
            // Only the first pair with the context number is considered; if no tail of its name
            // fits, the result is empty.
            if (std::string found = Find(topic); !found.empty()) {
                return found;
            }
            const std::size_t slash = topic.find('/', 1);
            if (slash == std::string_view::npos) {
                break;
            }
            topic = topic.substr(slash);
        }
        return {};
    }
    return {};
}

// Scans tag by tag and ignores the text between. An entry is built from the params of a sitemap
// object and joins the innermost open list at the closing object tag; one that is never closed is
// dropped.
std::vector<TSitemapEntry> ParseSitemap(std::string_view text)
{
    std::vector<TSitemapEntry> root;
    // The lists open at this point: the entries that a new entry joins.
    std::vector<std::vector<TSitemapEntry>*> lists{&root};
    std::optional<TSitemapEntry> entry;
    std::size_t at = 0;
    while ((at = text.find('<', at)) != std::string_view::npos) {
        // Comments are skipped whole so that tags inside them don't count. An unclosed one ends
        // the scan.
        if (text.substr(at, 4) == "<!--") {
            const std::size_t end = text.find("-->", at);
            at = end == std::string_view::npos ? text.size() : end + 3;
            continue;
        }
        const std::size_t end = text.find('>', at);
        if (end == std::string_view::npos) {
            break;
        }
        const std::string_view tag = text.substr(at + 1, end - at - 1);
        at = end + 1;
        // The search starts behind the slash of a closing tag, so "/ul" stays whole while "br/" is
        // cut to "br".
        const std::size_t nameEnd = tag.find_first_of(" \t\r\n/", tag.starts_with('/') ? 1 : 0);
        const std::string name = platform::lowerCaseAZ(tag.substr(0, nameEnd));
        if (name == "ul") {
            std::vector<TSitemapEntry>& current = *lists.back();
            // A nested list belongs to the entry before it; with none yet, as for the outermost
            // list, the same vector is opened again. Entries may be added only to the innermost
            // list: growing an outer one would move its entries and leave the pointers to their
            // Children dangling.
            lists.push_back(current.empty() ? &current : &current.back().Children);
        } else if (name == "/ul") {
            // The root stays in place even when there are more closing tags than opening ones, so
            // lists.back() remains valid.
            if (lists.size() > 1) {
                lists.pop_back();
            }
        } else if (name == "object") {
            if (platform::lowerCaseAZ(Attribute(tag, "type").value_or("")) == "text/sitemap") {
                entry.emplace();
            }
        } else if (name == "param" && entry) {
            const std::string param = platform::lowerCaseAZ(Attribute(tag, "name").value_or(""));
            const std::string value = Attribute(tag, "value").value_or("");
            // The first non-empty name and local are kept when an object repeats them.
            if (param == "name" && entry->Name.empty()) {
                entry->Name = value;
            } else if (param == "local" && entry->Local.empty()) {
                entry->Local = value;
            }
        } else if (name == "/object" && entry) {
            lists.back()->push_back(std::move(*entry));
            entry.reset();
        }
    }
    return root;
}

// Gives the first charset value within the first 2048 bytes, in lower case, or an empty string.
// Both charset=utf-8 and charset="utf-8" give utf-8; a mention without an equals sign or a value
// is passed over.
std::string DeclaredCharset(std::string_view html)
{
    const std::string head =
        platform::lowerCaseAZ(html.substr(0, std::min<std::size_t>(html.size(), 2048)));
    std::size_t at = head.find("charset");
    while (at != std::string::npos) {
        std::size_t p = at + 7;
        while (p < head.size() && head[p] == ' ') {
            ++p;
        }
        if (p < head.size() && head[p] == '=') {
            ++p;
            while (p < head.size() && (head[p] == ' ' || head[p] == '"' || head[p] == '\'')) {
                ++p;
            }
            std::size_t end = p;
            while (end < head.size() &&
                   (platform::isAsciiLetterOrDigit(head[end]) || head[end] == '-' ||
                    head[end] == '_' || head[end] == '.' || head[end] == ':')) {
                ++end;
            }
            if (end > p) {
                return head.substr(p, end - p);
            }
        }
        at = head.find("charset", at + 7);
    }
    return {};
}

// The comparisons rely on DeclaredCharset returning lower case. Pages that declare nothing are
// taken as Windows-1250, and ICU is used only for charsets not handled here.
std::string DecodeHelpText(std::string_view bytes)
{
    const std::string charset = DeclaredCharset(bytes);
    if (charset == "utf-8" || charset == "utf8") {
        return platform::utf8Sanitize(bytes);
    }
    if (charset.empty() || charset == "windows-1250" || charset == "cp1250" ||
        charset == "x-cp1250") {
        return platform::win1250ToUtf8(bytes);
    }
    return DecodeCharset(bytes, charset);
}

} // namespace app
