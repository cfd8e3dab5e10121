/*
 * Exercises streams opened over the Megj field of an in-memory table, checking when their text
 * becomes the field's value and when it is dropped. The tests build a small catalogue, put a
 * record into edit, open a stream, and then commit it explicitly or let its destruction put the
 * text back. Results are read at three levels: the edited field, the store record beneath it, and
 * a second dataset attached to the same table. Failures arrive by two routes, thrown from an
 * explicit commit or passed to the application exception handler on destruction.
 */
#include <algorithm>
#include <exception>
#include <functional>
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "engine/dmqMemTable_Internal.h"
#include "tests/engine/MemTableFixture.h"
#include "tests/support/MessageOf.h"

namespace {

using dmq::TdmqBlobStream;
using dmq::TdmqRecord;
using enginetest::MemTable;

using testsupport::messageOf;

// Rewinds before reading, so the result is the whole content wherever the stream stood. It moves
// the position, and Size() counts bytes, not characters.
std::string textOf(platform::TStream& stream)
{
    std::string text(static_cast<std::size_t>(stream.Size()), '\0');
    stream.SetPosition(0);
    stream.ReadBuffer(text.data(), text.size());
    return text;
}

// Writes at the current position without rewinding or truncating.
void writeText(platform::TStream& stream, const std::string& text)
{
    stream.WriteBuffer(text.data(), text.size());
}

// Gives access to Commit() and Modified(). The unique_ptr keeps ownership, and a stream of another
// type makes the reference cast throw std::bad_cast.
TdmqBlobStream& asBlob(std::unique_ptr<platform::TStream>& stream)
{
    return dynamic_cast<TdmqBlobStream&>(*stream);
}

// Collects what reaches the application's exception handler during a test.
class HandledFailures
{
public:
    HandledFailures()
    {
        // The handler captures this, so the object must stay alive while it is registered.
        // Rethrowing is how the message is got out of the exception_ptr.
        db::SetApplicationExceptionHandler([this](std::exception_ptr failure) {
            try {
                std::rethrow_exception(failure);
            } catch (const std::exception& error) {
                texts.push_back(error.what());
            }
        });
    }
    // Clears the handler instead of restoring an earlier one, so two of these must not overlap in
    // one test.
    ~HandledFailures() { db::SetApplicationExceptionHandler(nullptr); }
    std::vector<std::string> texts;
};

// A table whose records a (Megj "régi a"), b (Megj null) and c (Megj "régi c") sit in the
// store; QueryMemT is attached to it.
struct Catalogue
{
    Catalogue()
    {
        table.Define();
        table.SetAttachMaxCount(2);
        table.Open();
        query.SetAttachedTo(&table);
        query.Open();
        a = table.Add("a", 1);
        b = table.Add("b", 2);
        c = table.Add("c", 3);
        // The texts go straight into the store records, with no edit or post and no compression
        // event. b is left out, which keeps its Megj null.
        setStored(a, "régi a");
        setStored(c, "régi c");
        table.First();
        query.First();
    }

    void setStored(TdmqRecord* record, const std::string& text)
    {
        table.Store().SetOutOfLineValue(
            *record, megj(),
            dmq::ValueBufferFrom(text.data(), static_cast<std::uint32_t>(text.size())));
    }

    // The value the store record holds, as the post would find it.
    std::string stored(TdmqRecord* record)
    {
        // While the override is set, field reads come from this record instead of the current one.
        // That is how a test sees "régi a" in the store while the edit already shows "új szöveg".
        // It must be reset before returning, or later reads would stay on this record.
        table.SetRecordOverride(record);
        std::string text = megj().AsString();
        table.SetRecordOverride(nullptr);
        return text;
    }

    // Leaves the cursor on the first record whose Nev matches. FAIL() returns from this function
    // only, so the calling test runs on after a miss.
    void moveTo(const std::string& nev)
    {
        for (table.First(); !table.Eof(); table.Next()) {
            if (table.FieldByName("Nev").AsString() == nev) {
                return;
            }
        }
        FAIL() << "no record " << nev;
    }

    std::unique_ptr<platform::TStream> open(db::TBlobStreamMode mode)
    {
        return table.CreateBlobStream(megj(), mode);
    }

    // This is the table's own field; query has a separate Megj field, which the table's
    // CreateBlobStream refuses.
    db::TField& megj() { return table.FieldByName("Megj"); }

    MemTable table;
    // Declared after table, so it is destroyed before the table it is attached to.
    MemTable query{"QueryMemT"};
    TdmqRecord* a = nullptr;
    TdmqRecord* b = nullptr;
    TdmqRecord* c = nullptr;
};

TEST(BlobStreamTest, NullReadsEmptyAndAnEmptyWriteIsNull)
{
    Catalogue t;
    t.moveTo("b");
    EXPECT_TRUE(t.megj().IsNull());
    auto read = t.open(db::bmRead);
    EXPECT_EQ(read->Size(), 0);

    t.moveTo("a");
    t.table.Edit();
    t.megj().SetAsString("");
    EXPECT_TRUE(t.megj().IsNull());
    t.megj().SetAsString("x");
    EXPECT_FALSE(t.megj().IsNull());
    // Unlike bmWrite, bmReadWrite starts from the present value, here "x". Cutting it to size 0
    // and committing must give null, not an empty string.
    auto emptied = t.open(db::bmReadWrite);
    EXPECT_EQ(textOf(*emptied), "x");
    emptied->SetSize(0);
    EXPECT_TRUE(asBlob(emptied).Commit());
    EXPECT_TRUE(t.megj().IsNull());
    t.table.Cancel();
}

TEST(BlobStreamTest, EditIsReadBackBeforePostAndDroppedByCancel)
{
    Catalogue t;
    t.moveTo("a");
    t.table.Edit();
    {
        // The inner block matters: there is no Commit() call, so the text reaches the field when
        // the stream is destroyed at the closing brace.
        auto write = t.open(db::bmWrite);
        // Opening for writing empties the value at once.
        EXPECT_TRUE(t.megj().IsNull());
        writeText(*write, "új szöveg");
    }
    EXPECT_TRUE(t.table.Modified());
    EXPECT_EQ(t.megj().AsString(), "új szöveg");
    auto read = t.open(db::bmRead);
    EXPECT_EQ(textOf(*read), "új szöveg");
    // The store record keeps the posted value until the post.
    EXPECT_EQ(t.stored(t.a), "régi a");
    t.table.Cancel();
    EXPECT_EQ(t.megj().AsString(), "régi a");
}

TEST(BlobStreamTest, PostCarriesTheValueIntoTheStore)
{
    Catalogue t;
    t.moveTo("a");
    t.table.Edit();
    // The temporary stream dies at the end of this statement, so its text is in the field before
    // Post() runs.
    writeText(*t.open(db::bmWrite), "új szöveg");
    t.table.Post();
    EXPECT_EQ(t.stored(t.a), "új szöveg");
    EXPECT_EQ(textOf(*t.open(db::bmRead)), "új szöveg");
    // An empty value is kept as null.
    t.table.Edit();
    // Nothing is written: opening empties the field and the stream is destroyed at once.
    t.open(db::bmWrite);
    t.table.Post();
    EXPECT_TRUE(t.megj().IsNull());
    t.query.First();
    EXPECT_TRUE(t.query.FieldByName("Megj").IsNull());
    // A new record's value reaches the store with it.
    t.table.Append();
    t.table.FieldByName("Nev").SetAsString("d");
    writeText(*t.open(db::bmWrite), "negyedik");
    t.table.Post();
    t.moveTo("d");
    EXPECT_EQ(t.megj().AsString(), "negyedik");
}

TEST(BlobStreamTest, WritingNeedsAnEditAndAWritableField)
{
    Catalogue t;
    const db::TBlobStreamMode kWriting[] = {db::bmWrite, db::bmReadWrite};
    for (db::TBlobStreamMode mode : kWriting) {
        SCOPED_TRACE(mode);
        EXPECT_EQ(messageOf([&] { t.open(mode); }), "MemTable: Dataset is not in edit mode.");
        t.table.Edit();
        t.megj().SetReadOnly(true);
        EXPECT_EQ(messageOf([&] { t.open(mode); }), "MemTable: Field Megj is read only");
        t.table.SetIgnoreReadOnly(true);
        // The stream opened here is destroyed inside the lambda. In the bmWrite round that leaves
        // the field emptied, and the Cancel() below brings "régi a" back for the next round and
        // the final check.
        EXPECT_EQ(messageOf([&] { t.open(mode); }), "(no error)");
        t.table.SetIgnoreReadOnly(false);
        t.megj().SetReadOnly(false);
        t.table.Cancel();
    }
    EXPECT_EQ(textOf(*t.open(db::bmRead)), "régi a");
    // Two refusals with the same exception: a field of the wrong kind, then a field of the right
    // kind that belongs to another dataset.
    EXPECT_THROW(t.table.CreateBlobStream(t.table.FieldByName("Nev"), db::bmRead),
                 db::EInvalidCast);
    EXPECT_THROW(t.table.CreateBlobStream(t.query.FieldByName("Megj"), db::bmRead),
                 db::EInvalidCast);
}

TEST(BlobStreamTest, WritingAReadStreamChangesNothing)
{
    Catalogue t;
    // No moveTo() is needed, as the fixture leaves the cursor on a.
    t.table.Edit();
    {
        auto read = t.open(db::bmRead);
        read->SetSize(0);
        writeText(*read, "eldobva");
        EXPECT_FALSE(asBlob(read).Commit());
    }
    EXPECT_FALSE(t.table.Modified());
    EXPECT_EQ(t.megj().AsString(), "régi a");
    t.table.Cancel();
}

TEST(BlobStreamTest, CompressionEventsShapeTheKeptBytes)
{
    Catalogue t;
    // Reversal undoes itself, so one lambda serves both events: "abc" is kept as "cba" and read
    // back as "abc".
    const auto reverse = [](db::TDataSet&, platform::TStream& from, platform::TStream& to) {
        std::string bytes = textOf(from);
        std::reverse(bytes.begin(), bytes.end());
        writeText(to, bytes);
    };
    t.table.OnCompressBlobStream = reverse;
    t.table.Edit();
    t.megj().SetAsString("abc");
    {
        // The kept bytes are the compressed ones.
        t.table.OnDecompressBlobStream = [](db::TDataSet&, platform::TStream& from,
                                            platform::TStream& to) { to.CopyFrom(from, 0); };
        // The event above copies the bytes through unchanged, which exposes what is really kept.
        EXPECT_EQ(textOf(*t.open(db::bmRead)), "cba");
    }
    t.table.OnDecompressBlobStream = reverse;
    EXPECT_EQ(t.megj().AsString(), "abc");
    // A read-write stream that is only read puts nothing back.
    t.table.Cancel();
    t.table.Edit();
    {
        auto both = t.open(db::bmReadWrite);
        // The stored text never passed through compression, so decompressing it yields its bytes
        // reversed. The expected value is reversed bytewise too, since an accented letter may take
        // several bytes.
        std::string reversed = "régi a";
        std::reverse(reversed.begin(), reversed.end());
        EXPECT_EQ(textOf(*both), reversed);
        EXPECT_FALSE(asBlob(both).Modified());
    }
    EXPECT_FALSE(t.table.Modified());
    // An event that writes nothing yields an empty stream, not the raw bytes.
    t.table.OnDecompressBlobStream = [](db::TDataSet&, platform::TStream&, platform::TStream&) {};
    EXPECT_EQ(t.open(db::bmRead)->Size(), 0);
    t.table.Cancel();
}

TEST(BlobStreamTest, FailedPutBackIsHandledAndShowsThePostedValue)
{
    Catalogue t;
    HandledFailures handled;
    t.table.Edit();
    t.megj().SetAsString("első");
    t.table.OnCompressBlobStream = [](db::TDataSet&, platform::TStream&, platform::TStream&) {
        throw dmq::EMemTableError("tömörítés sikertelen");
    };
    {
        // The put-back fails while the stream is being destroyed, so the error goes to the
        // handler. The earlier edit "első" is lost as well, and the field falls back to the posted
        // value.
        auto both = t.open(db::bmReadWrite);
        EXPECT_EQ(textOf(*both), "első");
        both->SetSize(0);
        writeText(*both, "második");
    }
    ASSERT_EQ(handled.texts.size(), 1u);
    EXPECT_EQ(handled.texts[0], "tömörítés sikertelen");
    t.table.OnCompressBlobStream = nullptr;
    EXPECT_EQ(t.megj().AsString(), "régi a");
    // Opening for writing made the field null already; a failure leaves it so.
    auto write = t.open(db::bmWrite);
    writeText(*write, "harmadik");
    t.table.OnCompressBlobStream = [](db::TDataSet&, platform::TStream&, platform::TStream&) {
        throw dmq::EMemTableError("tömörítés sikertelen");
    };
    // An explicit Commit() throws to its caller instead of going through the handler.
    EXPECT_EQ(messageOf([&] { asBlob(write).Commit(); }), "tömörítés sikertelen");
    EXPECT_TRUE(t.megj().IsNull());
    t.table.Cancel();

    // A new record has no posted value to fall back on: it shows none.
    t.table.Append();
    // Compression must work again here so that "új" can be set before the failing commit.
    t.table.OnCompressBlobStream = nullptr;
    t.megj().SetAsString("új");
    auto fresh = t.open(db::bmReadWrite);
    writeText(*fresh, " és még");
    t.table.OnCompressBlobStream = [](db::TDataSet&, platform::TStream&, platform::TStream&) {
        throw dmq::EMemTableError("tömörítés sikertelen");
    };
    EXPECT_EQ(messageOf([&] { asBlob(fresh).Commit(); }), "tömörítés sikertelen");
    EXPECT_TRUE(t.megj().IsNull());
    EXPECT_EQ(messageOf([&] { EXPECT_EQ(t.open(db::bmRead)->Size(), 0); }), "(no error)");
    t.table.Cancel();
}

// A stream that outlives what it was made over puts nothing back: not into freed buffers, not
// into the buffer of another record, not into a later edit of the same record. Run under ASan.
TEST(BlobStreamTest, OutlivedStreamPutsNothingBack)
{
    struct Case
    {
        const char* name;
        std::function<void(Catalogue&)> outlive;
        // Where a stray put-back would show; none when the table is gone.
        std::function<void(Catalogue&)> check;
    };
    // Used once the edit is over, so it may move the cursor. The next lambda checks an edit still
    // in progress, in place, and then cancels it.
    const auto showsOldA = [](Catalogue& t) {
        t.moveTo("a");
        EXPECT_EQ(t.megj().AsString(), "régi a");
        EXPECT_FALSE(t.table.Modified());
    };
    const auto editShowsOldA = [](Catalogue& t) {
        EXPECT_EQ(t.megj().AsString(), "régi a");
        EXPECT_FALSE(t.table.Modified());
        t.table.Cancel();
    };
    const Case kCases[] = {
        {"cancel", [](Catalogue& t) { t.table.Cancel(); }, showsOldA},
        {"cancel, then the same record in a new edit",
         [](Catalogue& t) {
             t.table.Cancel();
             t.table.Edit();
         },
         editShowsOldA},
        // Each re-read swaps the two buffers: two edits later the same buffer is back.
        {"the same record, two edits later",
         [](Catalogue& t) {
             t.table.Cancel();
             t.table.Edit();
             t.table.Cancel();
             t.table.Edit();
         },
         editShowsOldA},
        {"cancel, scroll and edit another record",
         [](Catalogue& t) {
             // Two steps lead from a past b to c. Its text is not null, so either a stray
             // "elkésett" or a stray emptying would show.
             t.table.Cancel();
             t.table.Next();
             t.table.Next();
             t.table.Edit();
         },
         [](Catalogue& t) {
             EXPECT_EQ(t.table.FieldByName("Nev").AsString(), "c");
             EXPECT_EQ(t.megj().AsString(), "régi c");
             EXPECT_FALSE(t.table.Modified());
             t.table.Cancel();
         }},
        {"table emptied",
         [](Catalogue& t) {
             t.table.EmptyTable();
             t.table.Add("x", 9);
             t.table.First();
             t.table.Edit();
         },
         [](Catalogue& t) {
             EXPECT_TRUE(t.megj().IsNull());
             t.table.Cancel();
         }},
        {"record deleted by the attached table", [](Catalogue& t) { t.query.Remove(t.a); },
         [](Catalogue& t) {
             EXPECT_TRUE(t.megj().IsNull());
             t.table.Cancel();
         }},
        {"table closed",
         [](Catalogue& t) {
             t.query.Close();
             t.table.Close();
         },
         nullptr},
    };
    for (const Case& c : kCases) {
        // Each case runs twice, because Commit() and destruction are separate ways to put the text
        // back.
        for (bool explicitCommit : {true, false}) {
            SCOPED_TRACE(std::string(c.name) + (explicitCommit ? ", commit" : ", freed"));
            Catalogue t;
            HandledFailures handled;
            t.moveTo("a");
            t.table.Edit();
            auto write = t.open(db::bmWrite);
            writeText(*write, "elkésett");
            c.outlive(t);
            if (explicitCommit) {
                EXPECT_FALSE(asBlob(write).Commit());
            }
            // Destroyed before the check, so that a put-back on destruction would be noticed. A
            // stale stream must also stay silent and report no failure.
            write.reset();
            EXPECT_TRUE(handled.texts.empty());
            if (c.check) {
                c.check(t);
            }
        }
    }
}

TEST(BlobStreamTest, StreamOutlivingItsTable)
{
    // Declared outside the block so that it survives the table and its buffers.
    std::unique_ptr<platform::TStream> write;
    {
        Catalogue t;
        t.table.Edit();
        write = t.open(db::bmWrite);
        writeText(*write, "árva");
    }
    EXPECT_FALSE(asBlob(write).Commit());
    // The written text is still readable, so the stream holds it apart from the table.
    EXPECT_EQ(textOf(*write), "árva");
}

} // namespace
