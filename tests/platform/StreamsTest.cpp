/*
 * Tests the memory and file streams, the copying between streams, and the faulty stream that other
 * tests use to provoke errors. Read and Write report a short count, while ReadBuffer and
 * WriteBuffer raise for it, and many tests check both sides of that pair. File tests work in a
 * temporary directory and read results back with the standard library, independently of the
 * streams. The last test opens one file twice to check which sharing modes exclude each other.
 */
#include "platform/Streams.h"

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/Exceptions.h"
#include "tests/support/FaultyStream.h"
#include "tests/support/SystemErrorText.h"

namespace platform {
namespace {

using Bytes = std::vector<std::uint8_t>;

// Returns the message of the expected exception. An exception of an unrelated type passes through
// and fails the test, and no exception gives a text that matches no expected message.
template <typename Error>
std::string messageOf(const std::function<void()>& action)
{
    try {
        action();
    } catch (const Error& error) {
        return error.Message();
    }
    return "(nothing raised)";
}

TEST(MemoryStreamTest, ReadPastTheEndIsShortAndReadBufferRaises)
{
    TMemoryStream stream(Bytes{1, 2, 3, 4, 5});
    stream.SetPosition(3);
    std::uint8_t buffer[4] = {};
    EXPECT_EQ(stream.Read(buffer, sizeof buffer), 2u);
    EXPECT_EQ(buffer[0], 4);
    EXPECT_EQ(buffer[1], 5);
    EXPECT_EQ(stream.Read(buffer, sizeof buffer), 0u);

    // The short read moved the position to the end, so it is set back to leave two of the four
    // requested bytes.
    stream.SetPosition(3);
    EXPECT_EQ(messageOf<EReadError>([&] { stream.ReadBuffer(buffer, sizeof buffer); }),
              "Stream read error");
    // A position beyond the end is allowed; reading there gives nothing.
    stream.SetPosition(9);
    EXPECT_EQ(stream.Read(buffer, 1), 0u);
}

TEST(MemoryStreamTest, WritePastTheEndZeroFillsAndSetSizeClampsThePosition)
{
    TMemoryStream stream;
    // The position is 2 in an empty stream, so the write has to fill bytes 0 and 1 with zeros
    // first.
    stream.Seek(2, SeekOrigin::End);
    stream.WriteBuffer("\x07\x08", 2);
    EXPECT_EQ(stream.Bytes(), (Bytes{0, 0, 7, 8}));
    EXPECT_EQ(stream.Position(), 4);

    // Shrinking to 3 pulls the position back from 4, while the later growth to 6 leaves it at 1
    // and appends zeros.
    stream.SetSize(3);
    EXPECT_EQ(stream.Position(), 3);
    stream.SetPosition(1);
    stream.SetSize(6);
    EXPECT_EQ(stream.Position(), 1);
    EXPECT_EQ(stream.Bytes(), (Bytes{0, 0, 7, 0, 0, 0}));
    EXPECT_EQ(stream.Seek(-2, SeekOrigin::End), 4);
}

TEST(MemoryStreamTest, SeekBeforeTheBeginningRaisesAndKeepsThePosition)
{
    TMemoryStream stream(Bytes{1, 2, 3});
    stream.SetPosition(2);
    // 2 - 3 is below zero. The next seek would be 3 + INT64_MAX, which does not fit in 64 bits and
    // must raise rather than wrap.
    EXPECT_EQ(messageOf<EStreamError>([&] { stream.Seek(-3, SeekOrigin::Current); }),
              "Stream seek error");
    EXPECT_EQ(messageOf<EStreamError>([&] { stream.Seek(INT64_MAX, SeekOrigin::End); }),
              "Stream seek error");
    EXPECT_EQ(stream.Position(), 2);
}

TEST(MemoryStreamTest, SavingIntoItselfAppendsAWholeCopy)
{
    // Growing the buffer must not read the copied bytes from freed memory.
    TMemoryStream stream(Bytes{1, 2, 3});
    stream.Seek(0, SeekOrigin::End);
    stream.SaveToStream(stream);
    EXPECT_EQ(stream.Bytes(), (Bytes{1, 2, 3, 1, 2, 3}));
    // Loading from itself must not clear the content before it is read: all six bytes remain and
    // the position returns to 0.
    stream.LoadFromStream(stream);
    EXPECT_EQ(stream.Position(), 0);
    EXPECT_EQ(stream.Size(), 6);
}

TEST(StreamTest, CopyFromZeroCopiesTheWholeSourceFromItsBeginning)
{
    TMemoryStream source(Bytes{1, 2, 3, 4, 5});
    source.SetPosition(3);
    TMemoryStream dest(Bytes{9});
    dest.Seek(0, SeekOrigin::End);
    // A count of 0 means the whole source and rewinds it, so the position 3 set above is ignored.
    // A positive count, as below, starts at the current position.
    EXPECT_EQ(dest.CopyFrom(source, 0), 5);
    EXPECT_EQ(dest.Bytes(), (Bytes{9, 1, 2, 3, 4, 5}));

    source.SetPosition(1);
    TMemoryStream part;
    EXPECT_EQ(part.CopyFrom(source, 2), 2);
    EXPECT_EQ(part.Bytes(), (Bytes{2, 3}));
    EXPECT_EQ(source.Position(), 3);
    // The source stands at 3 of 5, so only two of the three requested bytes are left.
    EXPECT_THROW(part.CopyFrom(source, 3), EReadError);
    EXPECT_THROW(part.CopyFrom(source, -1), EReadError);
}

TEST(StreamTest, CopyFromCrossesChunksAndReportsAFailingDestination)
{
    // The odd 17 bytes leave a partial last chunk after the full ones.
    Bytes big(200 * 1024 + 17);
    for (std::size_t i = 0; i < big.size(); ++i) {
        // Neighbouring bytes differ, so lost or shifted bytes show in the comparison.
        big[i] = static_cast<std::uint8_t>(i * 7);
    }
    TMemoryStream source(big);
    TMemoryStream copy;
    EXPECT_EQ(copy.CopyFrom(source, 0), static_cast<std::int64_t>(big.size()));
    EXPECT_EQ(copy.Bytes(), big);

    testsupport::FaultyStream full;
    // This destination takes fewer bytes instead of raising by itself, so the exception has to
    // come from CopyFrom noticing the short write. What was accepted before stays.
    full.failWritesAfter(100 * 1024, testsupport::FaultyStream::Failure::Short);
    EXPECT_THROW(full.CopyFrom(source, 0), EWriteError);
    EXPECT_EQ(full.Bytes().size(), 100u * 1024);
}

TEST(StreamTest, FaultyStreamFailsAfterItsBudget)
{
    using testsupport::FaultyStream;
    FaultyStream stream(Bytes{1, 2, 3, 4, 5, 6});
    // The first read uses 3 of the 4 bytes, so the second passes the limit and raises. With
    // Failure::Short below, the same second read returns the one byte left.
    stream.failReadsAfter(4);
    std::uint8_t buffer[3];
    stream.ReadBuffer(buffer, 3);
    EXPECT_THROW(stream.ReadBuffer(buffer, 3), EReadError);

    FaultyStream shortReads(Bytes{1, 2, 3, 4, 5, 6});
    shortReads.failReadsAfter(4, FaultyStream::Failure::Short);
    EXPECT_EQ(shortReads.Read(buffer, 3), 3u);
    EXPECT_EQ(shortReads.Read(buffer, 3), 1u);
    EXPECT_EQ(buffer[0], 4);

    FaultyStream writes;
    writes.failWritesAfter(2);
    EXPECT_THROW(writes.WriteBuffer("abc", 3), EWriteError);
    // The bytes within the budget are stored before the failure is raised.
    EXPECT_EQ(writes.Bytes(), (Bytes{'a', 'b'}));
}

// Gives each test its own directory and helpers that reach the files without going through the
// streams under test.
class FileStreamTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        std::string pattern =
            (std::filesystem::temp_directory_path() / "vortil-streams-XXXXXX").string();
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        m_dir = pattern;
    }
    void TearDown() override { std::filesystem::remove_all(m_dir); }

    std::string path(const std::string& name) const { return (m_dir / name).string(); }

    void writeFile(const std::string& name, const std::string& content) const
    {
        // The temporary stream closes at the end of the statement, so the content is on disk
        // before the helper returns.
        std::ofstream(path(name), std::ios::binary) << content;
    }

    std::string fileContent(const std::string& name) const
    {
        std::ifstream in(path(name), std::ios::binary);
        return {std::istreambuf_iterator<char>(in), {}};
    }

    std::filesystem::path m_dir;
};

TEST_F(FileStreamTest, WritesReadsAndResizesAFile)
{
    {
        // The inner scope closes the stream before the file is read back.
        TFileStream stream(path("a.VRT"), fmCreate);
        stream.WriteBuffer("abcdef", 6);
        // Cutting six bytes to four moves the position from 6 to 4; growing to five then adds a
        // zero byte, not the old e.
        stream.SetSize(4);
        EXPECT_EQ(stream.Position(), 4);
        stream.SetSize(5);
        stream.Flush();
        EXPECT_EQ(stream.FileName(), path("a.VRT"));
    }
    // The explicit length keeps the trailing zero, at which a plain literal would end.
    EXPECT_EQ(fileContent("a.VRT"), std::string("abcd\0", 5));

    TFileStream stream(path("a.VRT"), fmOpenRead | fmShareDenyWrite);
    EXPECT_EQ(stream.Size(), 5);
    stream.SetPosition(2);
    char buffer[8] = {};
    EXPECT_EQ(stream.Read(buffer, sizeof buffer), 3u);
    EXPECT_EQ(std::string(buffer, 2), "cd");
    // On a stream opened for reading, Write reports zero bytes and WriteBuffer turns that into an
    // exception.
    EXPECT_EQ(stream.Write("x", 1), 0u);
    EXPECT_THROW(stream.WriteBuffer("x", 1), EWriteError);
    EXPECT_THROW(stream.Seek(-1, SeekOrigin::Beginning), EStreamError);

    TMemoryStream memory;
    memory.LoadFromFile(path("a.VRT"));
    EXPECT_EQ(memory.Size(), 5);
    memory.SaveToFile(path("b.VRT"));
    EXPECT_EQ(fileContent("b.VRT"), std::string("abcd\0", 5));
}

TEST_F(FileStreamTest, FailuresNameTheFile)
{
    writeFile("here", "x");
    // The parent directory is missing, so even creating the file fails with ENOENT.
    const std::string missing = path("missing/a.VRT");
    const std::string why = "\". " + testsupport::systemErrorText(ENOENT);
    EXPECT_EQ(messageOf<EFCreateError>([&] { TFileStream(missing, fmCreate); }),
              "Cannot create file \"" + missing + why);
    EXPECT_EQ(messageOf<EFOpenError>([&] { TFileStream(missing, fmOpenRead); }),
              "Cannot open file \"" + missing + why);
    EXPECT_EQ(messageOf<EFOpenError>([&] { TFileStream(m_dir.string(), fmOpenRead); }),
              "Cannot open file \"" + m_dir.string() + "\". " +
                  testsupport::systemErrorText(EISDIR));
    // The file exists, so the error comes from the mode: 3 is refused as an access mode with
    // EINVAL.
    EXPECT_EQ(messageOf<EFOpenError>([&] { TFileStream(path("here"), 3); }),
              "Cannot open file \"" + path("here") + "\". " + testsupport::systemErrorText(EINVAL));
    EXPECT_EQ(messageOf<EFOpenError>([&] { TMemoryStream().LoadFromFile(missing); }),
              "Cannot open file \"" + missing + why);
    EXPECT_EQ(messageOf<EFCreateError>([&] { TMemoryStream().SaveToFile(missing); }),
              "Cannot create file \"" + missing + why);
}

TEST_F(FileStreamTest, SharingModesLockAsDocumented)
{
    struct Case
    {
        const char* name;
        std::uint16_t held;
        std::uint16_t second;
        bool opens;
    };
    // Each case holds the file in one mode and tries a second open. A writer with no sharing flag
    // is refused beside a deny-write reader, but the same writer with fmShareDenyNone gets in.
    const Case kCases[] = {
        {"two deny-write readers", fmOpenRead | fmShareDenyWrite, fmOpenRead | fmShareDenyWrite,
         true},
        {"plain reader beside a deny-write reader", fmOpenRead | fmShareDenyWrite, fmOpenRead,
         true},
        {"create while loading", fmOpenRead | fmShareDenyWrite, fmCreate, false},
        {"locking writer while loading", fmOpenRead | fmShareDenyWrite,
         fmOpenReadWrite | fmShareDenyWrite, false},
        {"compat writer while loading", fmOpenRead | fmShareDenyWrite, fmOpenWrite, false},
        {"loading while writing", fmCreate, fmOpenRead | fmShareDenyWrite, false},
        {"deny-write reader beside an exclusive one", fmOpenRead | fmShareExclusive,
         fmOpenRead | fmShareDenyWrite, false},
        {"deny-none writer beside a deny-write reader", fmOpenRead | fmShareDenyWrite,
         fmOpenWrite | fmShareDenyNone, true},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        // The file is rewritten for each case because a successful fmCreate empties it.
        writeFile("data", "content");
        {
            const TFileStream held(path("data"), c.held);
            bool opened = false;
            try {
                const TFileStream second(path("data"), c.second);
                opened = true;
            } catch (const EStreamError& error) {
                // All bits of fmCreate must be set; a mode that shares only some of them is an
                // ordinary open.
                const bool create = (c.second & fmCreate) == fmCreate;
                // A sharing conflict gives the path without quotes or system error text, unlike
                // the failures in the test above.
                EXPECT_EQ(error.Message(),
                          (create ? "Cannot create file " : "Cannot open file ") + path("data"));
            }
            EXPECT_EQ(opened, c.opens);
        }
        // A refused open must leave the content alone, which matters most for fmCreate: it may
        // empty the file only once it has the lock. When the holder itself used fmCreate the file
        // is already empty.
        if (!c.opens && c.held != fmCreate) {
            EXPECT_EQ(fileContent("data"), "content");
        }
        // The lock ends with the stream that held it.
        EXPECT_NO_THROW(TFileStream(path("data"), fmOpenReadWrite | fmShareExclusive));
    }
}

} // namespace
} // namespace platform
