#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/SharedLibrary.h"

struct chmFile;

// Reading compiled help files (.CHM) through chmlib, which is loaded at run time as the HTML
// Help control is on Windows: a program without it runs on, without help.
namespace app {

// The chmlib functions that reading needs, from the library loaded by path.
class TChmLibrary
{
public:
    static constexpr const char* kDefaultPath = "libchm.so.1";

    // The library loaded at run time (a bare name searches the system's library path); nullptr
    // when it or one of its functions is missing.
    static std::shared_ptr<const TChmLibrary> Load(const std::string& path);
    ~TChmLibrary();
    TChmLibrary(const TChmLibrary&) = delete;
    TChmLibrary& operator=(const TChmLibrary&) = delete;

private:
    friend class TChmFile;
    TChmLibrary() = default;

    // chmlib's functions, with the types of its header.
    struct Functions;
    platform::SharedLibrary m_library;
    std::unique_ptr<Functions> m_functions;
};

// One open compiled help file. Names of objects inside it begin with "/" ("/kereses.htm").
class TChmFile
{
public:
    // nullptr when path is no readable compiled help file.
    static std::unique_ptr<TChmFile> Open(std::shared_ptr<const TChmLibrary> library,
                                          const std::string& path);
    ~TChmFile();
    TChmFile(const TChmFile&) = delete;
    TChmFile& operator=(const TChmFile&) = delete;

    // The name of the object that name (with or without its leading "/") names: the exact name,
    // else the first one differing from it only in the case of the letters a to z; empty for
    // none.
    std::string Find(std::string_view name) const;
    // The bytes of the object that Find finds; nullopt for none or when it cannot be read.
    std::optional<std::string> Read(std::string_view name) const;
    // Every object's name, in the file's order.
    const std::vector<std::string>& Names() const { return m_names; }

    // From the file's system data, as the help project gave them (empty when not given): the
    // contents (.hhc) and index (.hhk) files (else the first object with that extension), the
    // default topic and the title (UTF-8).
    const std::string& ContentsFile() const { return m_contentsFile; }
    const std::string& IndexFile() const { return m_indexFile; }
    const std::string& DefaultTopic() const { return m_defaultTopic; }
    const std::string& Title() const { return m_title; }
    // The name of the object that the help project mapped to context; empty for none.
    std::string TopicOfContext(std::uint32_t context) const;

private:
    TChmFile(std::shared_ptr<const TChmLibrary> library, chmFile* handle);
    void ReadSystemData();

    std::shared_ptr<const TChmLibrary> m_library;
    chmFile* m_handle;
    std::vector<std::string> m_names;
    std::string m_contentsFile;
    std::string m_indexFile;
    std::string m_defaultTopic;
    std::string m_title;
};

// One entry of a sitemap (.hhc contents, .hhk index): its name, its page ("a.htm#x", relative
// to the file's root; may be empty) and the entries below it.
struct TSitemapEntry
{
    std::string Name;
    std::string Local;
    std::vector<TSitemapEntry> Children;
};

// The entries of a sitemap's text (UTF-8), nested by its lists.
std::vector<TSitemapEntry> ParseSitemap(std::string_view text);

// The charset that an HTML text declares in its head ("utf-8"), lower-cased; empty for none.
std::string DeclaredCharset(std::string_view html);
// A page's bytes as UTF-8: decoded by the charset the page declares, else (and when that
// charset is unknown) as Windows-1250.
std::string DecodeHelpText(std::string_view bytes);

} // namespace app
