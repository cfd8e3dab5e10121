/*
 * Checks the catalogue's text search: which records count as hits, what the view is told to show
 * for them, and where the search stands afterwards. A test places the walk with MoveToFirst or
 * MoveAfterLastFound, calls FindNextMatch and reads LastFoundId. The view records its calls as
 * text, and its message handler lets a test disturb the table in the middle of a walk. Fixed cases
 * run on a small two-disc catalogue; random ones compare the walk with plain field reads or with a
 * walk forced to step record by record.
 */
#include <cstdio>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "app/core/KeresUnit_Find.h"
#include "engine/dmqMemBinaryStreamFormat.h"
#include "platform/Streams.h"
#include "platform/TextCompare.h"
#include "tests/app_core/FindCatalogue.h"

namespace app {
namespace {

// Two discs; FileIDs from 2 in this order.
class FindWalkTest : public testing::Test
{
protected:
    // The codes come out as ALFA 2, Kepek 3, Nyar 4, strand.jpg 5, readme.txt 6, BETA 7,
    // Árvíztűrő.doc 8 and strand2.jpg 9. Parent code 1 puts a record in its disc's root. Both
    // discs are listed in the view, since a hit on an unlisted disc is not shown.
    FindWalkTest()
    {
        m_alfa = m_catalogue.Disc(1, "ALFA", 0x1234);
        m_kepek = m_catalogue.Folder(m_alfa, 1, "Kepek");
        m_nyar = m_catalogue.Folder(m_alfa, m_kepek, "Kepek\\Nyar");
        m_strand = m_catalogue.File(m_alfa, m_nyar, "strand.jpg", "első sor\r\nmásodik sor");
        m_readme = m_catalogue.File(m_alfa, 1, "readme.txt", "Titkos jegyzet");
        m_beta = m_catalogue.Disc(2, "BETA", 0x5678);
        m_arviz = m_catalogue.File(m_beta, 1, "Árvíztűrő.doc");
        m_strand2 = m_catalogue.File(m_beta, 1, "strand2.jpg");
        m_view.Discs = {m_alfa, m_beta};
    }

    // Searches from the first record, which is itself tested: "alf" hits the disc record at the
    // top.
    bool findFromFirst(const std::string& text, bool inComments = false)
    {
        m_walk.MoveToFirst();
        return m_walk.FindNextMatch(text, inComments);
    }

    apptest::FindCatalogue m_catalogue;
    apptest::RecordingView m_view;
    // The walk is built from the table and the view, so it has to be declared after both of them.
    TFindWalk m_walk{m_catalogue.Table, m_view};
    std::int32_t m_alfa, m_kepek, m_nyar, m_strand, m_readme, m_beta, m_arviz, m_strand2;
};

// The expected call strings below spell these codes out as numbers, so a change to the fixture's
// order should fail here first.
TEST_F(FindWalkTest, FileIdsAreTheFixturesOrder)
{
    EXPECT_EQ(m_alfa, 2);
    EXPECT_EQ(m_strand2, 9);
}

struct HitCase
{
    // Used as the test's name, so it has to be unique and made of letters and digits.
    const char* name;
    const char* text;
    bool inComments;
    // The view's calls; empty for no hit.
    const char* calls;
};
// A name is compared only after its last separator: "nyar" hits Kepek\Nyar, which is shown by
// listing the parent as "Kepek\" with code 3 and selecting item 4, while "Kepek\Nyar" hits
// nothing. The root is listed with an empty path and code 1, hence the two blanks in "list  1".
// Case is ignored for A to Z only, so "árvíz" misses "Árvíz". In comments a line break counts as a
// blank, which lets "SOR második" match across two lines.
const HitCase kHits[] = {
    {"DiscShowsItsRoot", "alf", false, "disc 2;show;"},
    {"RootFolderSelectedInTheRoot", "KEP", false, "disc 2;list  1;item 3;"},
    {"SubfolderListedInItsParent", "nyar", false, "disc 2;list Kepek\\ 3;item 4;"},
    {"FileTwoLevelsDown", "Strand.", false, "disc 2;list Kepek\\Nyar\\ 4;item 5;"},
    {"FileInSecondDiscRoot", "Árvíz", false, "disc 7;list  1;item 8;"},
    {"CommentOnlyWithoutTheBox", "titkos", false, ""},
    {"CommentOnlyWithTheBox", "titkos", true, "disc 2;list  1;item 6;"},
    {"CommentAcrossLineBreak", "SOR második", true, "disc 2;list Kepek\\Nyar\\ 4;item 5;"},
    {"LineBreakNotABlankInNames", "sor második", false, ""},
    {"AccentedLowerCaseMissesUpper", "árvíz", false, ""},
    {"AccentedUpperCaseMissesLower", "ÁRVÍZ", false, ""},
    {"PathFragmentWithBackslash", "Kepek\\Nyar", false, ""},
    {"EmptyTextInEveryName", "", true, "disc 2;show;"},
};

// Takes the catalogue and the walk from the fixture and adds the case as the test's parameter.
class FindHitTest : public FindWalkTest, public testing::WithParamInterface<HitCase>
{};

TEST_P(FindHitTest, ShowsTheHitOrNothing)
{
    const HitCase& c = GetParam();
    // An empty call string also means that no hit is expected, so one column states both results.
    EXPECT_EQ(findFromFirst(c.text, c.inComments), *c.calls != '\0');
    EXPECT_EQ(m_view.Calls, c.calls);
}

INSTANTIATE_TEST_SUITE_P(Cases, FindHitTest, testing::ValuesIn(kHits),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(FindWalkTest, ContinuesAfterTheLastHitThenReportsNone)
{
    ASSERT_TRUE(findFromFirst("strand"));
    EXPECT_EQ(m_walk.LastFoundId(), m_strand);
    // A search tests the record it starts from, so the walk has to be moved past its last hit
    // before it goes on.
    m_walk.MoveAfterLastFound();
    ASSERT_TRUE(m_walk.FindNextMatch("strand", false));
    EXPECT_EQ(m_walk.LastFoundId(), m_strand2);
    m_walk.MoveAfterLastFound();
    m_view.Calls.clear();
    EXPECT_FALSE(m_walk.FindNextMatch("strand", false));
    EXPECT_EQ(m_view.Calls, "");
    // The walk stopped on the table's last record.
    EXPECT_EQ(m_walk.LastFoundId(), m_strand2);
}

TEST_F(FindWalkTest, NoHitVisitsEveryRecordAndStopsOnTheLast)
{
    EXPECT_FALSE(findFromFirst("nincs ilyen", true));
    // LastFoundId is also set by a search that fails: it then names the last record visited, so
    // only the return value tells whether there was a hit.
    EXPECT_EQ(m_walk.LastFoundId(), m_strand2);
    // One message round for each of the eight records.
    EXPECT_EQ(m_view.Pumps, 8);
}

TEST_F(FindWalkTest, AfterAVanishedRecordStartsFromTheFirst)
{
    // No record has the code 999, the fixture's codes being 2 to 9.
    m_walk.SetLastFoundId(999);
    m_walk.MoveAfterLastFound();
    ASSERT_TRUE(m_walk.FindNextMatch("strand", false));
    EXPECT_EQ(m_walk.LastFoundId(), m_strand);
}

TEST_F(FindWalkTest, HitWhoseDiscIsNotListedIsPassedOver)
{
    // SelectDisc now returns false for disc 2 and records nothing, so strand.jpg is skipped and
    // the first hit shown is strand2.jpg.
    m_view.Discs = {m_beta};
    ASSERT_TRUE(findFromFirst("strand"));
    EXPECT_EQ(m_view.Calls, "disc 7;list  1;item 9;");
}

TEST_F(FindWalkTest, KeepsItsOwnPositionWhenAHandlerMovesTheCursor)
{
    ASSERT_TRUE(findFromFirst("strand"));
    m_walk.MoveAfterLastFound();
    // A click in the main window while the walk lets messages through.
    bool walkingSeen = false;
    m_view.Pumps = 0;
    m_view.OnPump = [&] {
        walkingSeen = m_walk.Walking();
        // The view counts a round before it calls the handler, so this is the first round. A walk
        // that trusted the cursor would go back to the top and find strand.jpg, record 5, a second
        // time.
        if (m_view.Pumps == 1) {
            m_catalogue.Table.First();
        }
    };
    m_view.Calls.clear();
    ASSERT_TRUE(m_walk.FindNextMatch("strand", false));
    EXPECT_EQ(m_view.Calls, "disc 7;list  1;item 9;");
    EXPECT_TRUE(walkingSeen);
    EXPECT_FALSE(m_walk.Walking());
}

TEST_F(FindWalkTest, EndsWithoutAHitWhenAHandlerClosesTheTable)
{
    // The text matches only the last record, so the table is closed well before the walk could
    // reach it.
    m_view.OnPump = [&] { m_catalogue.Table.Close(); };
    EXPECT_FALSE(findFromFirst("strand2"));
    EXPECT_EQ(m_view.Calls, "");
    EXPECT_FALSE(m_walk.Walking());
    // Placing the walk on a closed table has to be harmless too, and the search after it ends
    // without a hit.
    m_walk.MoveToFirst();
    m_walk.MoveAfterLastFound();
    EXPECT_FALSE(m_walk.FindNextMatch("strand2", false));
}

// A handler loads the catalogue again (an opening of the same file): new field objects, the
// cursor on the first record.
TEST_F(FindWalkTest, GoesOnThroughTheFieldsOfAReloadedTable)
{
    ASSERT_TRUE(findFromFirst("strand"));
    m_walk.MoveAfterLastFound();
    m_view.Pumps = 0;
    m_view.OnPump = [&] {
        if (m_view.Pumps == 1) {
            // This pointer is compared only as an address: once the table is loaded again the old
            // field object must not be used through it.
            const db::TField* before = m_catalogue.Table.FindField("Nev");
            platform::TMemoryStream stream;
            dmq::TdmqBinaryStreamFormat format;
            m_catalogue.Table.SaveToStreamUsingFormat(stream, &format);
            // Saving leaves the position at the end of the stream, so it is set back for the load
            // to read from the start.
            stream.SetPosition(0);
            m_catalogue.Table.LoadFromStreamUsingFormat(stream, &format);
            // A failed ASSERT returns from the enclosing function, here just the handler; the walk
            // itself would go on.
            ASSERT_NE(m_catalogue.Table.FindField("Nev"), before);
        }
    };
    m_view.Calls.clear();
    ASSERT_TRUE(m_walk.FindNextMatch("strand", false));
    EXPECT_EQ(m_view.Calls, "disc 7;list  1;item 9;");
}

TEST_F(FindWalkTest, FindsNothingInATableWithoutTheCatalogueFields)
{
    // The table comes back open but with the category fields, so the walk has to notice that the
    // fields it reads are gone.
    m_view.OnPump = [&] {
        m_catalogue.Table.Close();
        DefineCategoryFields(m_catalogue.Table);
        m_catalogue.Table.Open();
    };
    EXPECT_FALSE(findFromFirst("strand2"));
    EXPECT_EQ(m_view.Calls, "");
    m_view.OnPump = nullptr;
    // The empty text is part of any name, so the missing hit cannot be blamed on the text.
    EXPECT_FALSE(findFromFirst(""));
    EXPECT_EQ(m_view.Calls, "");
    EXPECT_FALSE(m_walk.Walking());
}

// The walk reads stored values in place; in each storage mode its hits, in order, are the
// records whose names and comments the fields read plainly hold the text.
class FindWalkStorageTest : public testing::TestWithParam<dmq::TdmqPerformance>
{};

TEST_P(FindWalkStorageTest, RandomCataloguesHitWhatThePlainReadsFind)
{
    // The fixed seed repeats the same catalogues from run to run, and printing it puts it beside a
    // failure.
    const unsigned seed = 21260;
    std::printf("seed %u\n", seed);
    std::mt19937 random(seed);
    // The pieces aim at the special cases: separators that cut a name, line breaks that turn into
    // blanks in comments, letters whose case is ignored and accented ones whose case counts.
    const std::string pieces[] = {"a", "B", "ab", "Á", "á", "\\", ":", "\r\n", " ", "x.y"};
    std::uniform_int_distribution<std::size_t> pick(0, std::size(pieces) - 1);
    const auto randomText = [&](int most) {
        std::string text;
        for (int n = std::uniform_int_distribution<int>(0, most)(random); n > 0; --n) {
            text += pieces[pick(random)];
        }
        return text;
    };
    for (int round = 0; round < 6; ++round) {
        apptest::FindCatalogue catalogue;
        // The catalogue's constructor has already opened the table, so it is closed while the
        // storage mode is set and opened again in that mode before any record is added.
        catalogue.Table.Close();
        catalogue.Table.SetPerformance(GetParam());
        catalogue.Table.Open();
        apptest::RecordingView view;
        const std::int32_t disc = catalogue.Disc(1, "LEMEZ", 1, randomText(4));
        view.Discs = {disc};
        for (int i = 0; i < 80; ++i) {
            catalogue.File(disc, 1, randomText(6), random() % 2 != 0 ? randomText(6) : "");
        }
        db::TDataSet& table = catalogue.Table;
        for (int search = 0; search < 8; ++search) {
            const std::string text = randomText(2);
            const bool inComments = search % 2 != 0;
            SCOPED_TRACE("round " + std::to_string(round) + " text '" + text + "'");
            std::vector<std::int32_t> expected;
            // The expected hits come from the fields' ordinary reads, with the same name cutting,
            // line joining and comparison. An empty text is found at position 0, so all 81 records
            // are then expected, the disc among them.
            for (table.First(); !table.Eof(); table.Next()) {
                std::string comment;
                JoinCommentLines(table.FieldByName("Megjegyzes").AsString(), comment);
                if (platform::findTextAZ(NamePart(table.FieldByName("Nev").AsString()), text) !=
                        std::string_view::npos ||
                    (inComments && platform::findTextAZ(comment, text) != std::string_view::npos)) {
                    expected.push_back(table.FieldByName("FileID").AsInteger());
                }
            }
            TFindWalk walk(catalogue.Table, view);
            std::vector<std::int32_t> hits;
            walk.MoveToFirst();
            while (walk.FindNextMatch(text, inComments)) {
                hits.push_back(walk.LastFoundId());
                walk.MoveAfterLastFound();
            }
            EXPECT_EQ(hits, expected);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Modes, FindWalkStorageTest,
                         testing::Values(dmq::mtpfFast, dmq::mtpfBalanced, dmq::mtpfSmall),
                         [](const auto& info) {
                             // The mode's name becomes part of the test name in place of a number.
                             return std::string(info.param == dmq::mtpfFast       ? "Fast"
                                                : info.param == dmq::mtpfBalanced ? "Balanced"
                                                                                  : "Small");
                         });

// Message rounds counted over both calls: every k-th round is due, and a due round notes the
// record the cursor stands on.
class RoundsView : public apptest::RecordingView
{
public:
    RoundsView(db::TDataSet& table, int every) : m_table(table), m_every(every) {}

    // Counts a round whether or not it is due. With m_every 3, the first two rounds return false
    // and the third notes the cursor's FileID and returns true.
    bool ProcessMessages() override
    {
        ++Rounds;
        if (Rounds % m_every != 0) {
            return false;
        }
        Calls += "round " + m_table.FieldByName("FileID").AsString() + ";";
        return true;
    }
    bool MessagesDue() override
    {
        // Looks at the coming round without counting it when it is due, because the
        // ProcessMessages call that follows does that. With m_every 3 and Rounds 2 this returns
        // true and Rounds stays 2; a round that is not due is counted here instead. Either way of
        // asking therefore gives the same total.
        if ((Rounds + 1) % m_every == 0) {
            return true;
        }
        ++Rounds;
        return false;
    }

    int Rounds = 0;

private:
    db::TDataSet& m_table;
    int m_every;
};

// Every hit of a text from the first record on, each hit's FileID with the cursor's record, and
// then where the last walk left the table; a scroll handler makes every walk step plainly.
std::string WalkAll(apptest::FindCatalogue& catalogue, const std::string& text, bool inComments,
                    int every, bool plain)
{
    db::TDataSet& table = catalogue.Table;
    if (plain) {
        table.BeforeScroll = [](db::TDataSet&) {};
    }
    RoundsView view(table, every);
    // The disc is the first record added and so has FileID 2; files are added under that number as
    // well.
    view.Discs = {2};
    TFindWalk walk(catalogue.Table, view);
    std::string log;
    // The record number, the end-of-table state and the FileID together pin down the cursor, so a
    // walk with the right hits but a different resting place still gives a different log.
    const auto position = [&] {
        return " at " + std::to_string(table.RecNo()) + (table.Eof() ? " eof" : "") + " " +
               table.FieldByName("FileID").AsString() + ";";
    };
    walk.MoveToFirst();
    while (walk.FindNextMatch(text, inComments)) {
        log += "hit " + std::to_string(walk.LastFoundId()) + position();
        walk.MoveAfterLastFound();
    }
    // The handler comes off again so that the next call on this catalogue can choose its own way
    // of walking.
    table.BeforeScroll = nullptr;
    return log + "none " + std::to_string(walk.LastFoundId()) + position() + view.Calls +
           " rounds " + std::to_string(view.Rounds);
}

// The walk passes records over in place where stepping would go unseen; on random catalogues,
// filtered or not, its hits, their order, the message rounds and where it leaves the cursor are
// those of the plain walk.
TEST(FindWalkScanTest, RandomCataloguesWalkAsThePlainWalk)
{
    const unsigned seed = 2140;
    std::printf("seed %u\n", seed);
    std::mt19937 random(seed);
    const std::string pieces[] = {"a", "B", "ab", "Á", "\\", ":", "\r\n", " ", "x.y"};
    const auto randomText = [&](int most) {
        std::string text;
        for (int n = std::uniform_int_distribution<int>(0, most)(random); n > 0; --n) {
            text += pieces[random() % std::size(pieces)];
        }
        return text;
    };
    for (int round = 0; round < 24; ++round) {
        apptest::FindCatalogue catalogue;
        // The first three rounds fix the smallest tables: -1 gives no record at all, 0 the disc
        // alone and 1 the disc with a single file. Later rounds draw 0 to 60 files.
        const int files = round < 3 ? round - 1 : std::uniform_int_distribution<int>(0, 60)(random);
        std::vector<std::string> names;
        if (files >= 0) {
            names.push_back("LEMEZ");
            catalogue.Disc(1, names.back(), 1, randomText(3));
        }
        for (int i = 0; i < files; ++i) {
            names.push_back(randomText(5));
            catalogue.File(2, 1, names.back(), random() % 2 != 0 ? randomText(5) : "");
        }
        if (round % 3 == 2) {
            // AND binds before OR, so the disc stays and files are kept from FileID 6 on, which is
            // the fourth file. In round 2 the only file has FileID 3, which leaves just the disc
            // visible.
            catalogue.Table.SetFilter("TipusKod <> 0 OR CDID = 2 AND FileID > 5");
            catalogue.Table.SetFilteredValue(true);
        }
        for (int search = 0; search < 6; ++search) {
            // Now and then the whole name of the first or the last record.
            std::string text = randomText(2);
            // Whole names aim at hits on the first and last records, where stopping and going on
            // are easiest to get wrong.
            if (search == 4 && !names.empty()) {
                text = names.front();
            } else if (search == 5 && !names.empty()) {
                text = names.back();
            }
            const bool inComments = search % 2 != 0;
            // With 1 every round is due and the view looks at the cursor at each of them; larger
            // values leave stretches between the looks.
            const int every = std::uniform_int_distribution<int>(1, 9)(random);
            SCOPED_TRACE("round " + std::to_string(round) + " text '" + text + "' every " +
                         std::to_string(every));
            EXPECT_EQ(WalkAll(catalogue, text, inComments, every, false),
                      WalkAll(catalogue, text, inComments, every, true));
        }
    }
}

// A comment that only its field can read (through the decompress handler) ends the passing
// over: the walk steps from there and finds what it finds in comments the store shows.
TEST(FindWalkScanTest, CommentsReadThroughTheFieldAreSteppedTo)
{
    apptest::FindCatalogue catalogue;
    catalogue.Disc(1, "LEMEZ", 1);
    for (int i = 0; i < 20; ++i) {
        // Files are numbered from FileID 3, so the one with i = 15 gets 18.
        catalogue.File(2, 1, "f" + std::to_string(i), i == 15 ? "titok" : "semmi");
    }
    // The reference log is taken before the decompress handler is attached. The check after it
    // makes sure that the log holds a hit, so that two empty results cannot pass as equal.
    const std::string plain = WalkAll(catalogue, "titok", true, 4, true);
    EXPECT_NE(plain.find("hit 18"), std::string::npos) << plain;
    catalogue.Table.OnDecompressBlobStream = [](db::TDataSet&, platform::TStream& compressed,
                                                platform::TStream& deCompressed) {
        // Copies the whole stream unchanged, so the comments read the same and only the way of
        // reaching them differs.
        deCompressed.CopyFrom(compressed, 0);
    };
    EXPECT_EQ(WalkAll(catalogue, "titok", true, 4, false), plain);
}

// The walk holds the store lock for its steps without muting the data events: a data source
// sees what a plain walk over the records shows it.
TEST_F(FindWalkTest, DataSourcesSeeEveryStep)
{
    db::TDataSource source;
    int changes = 0;
    source.OnDataChange = [&](db::TDataSource&, db::TField*) { ++changes; };
    source.SetDataSet(&m_catalogue.Table);
    for (m_catalogue.Table.First(); !m_catalogue.Table.Eof(); m_catalogue.Table.Next()) {
    }
    // The plain pass sets the number of events to expect; the counter then starts from zero for
    // the walk over the same records.
    const int plain = changes;
    changes = 0;
    // A text without a hit makes the walk pass all the records, as the loop above did.
    EXPECT_FALSE(findFromFirst("nincs ilyen", true));
    EXPECT_GT(plain, 8);
    EXPECT_EQ(changes, plain);
    // The source and the counter end with this test while the table lives on in the fixture, so
    // they are parted here.
    source.SetDataSet(nullptr);
}

// NamePart searches by blocks; this checks it against the last of either separator.
TEST(FindWalkNames, RandomNamesSplitAtTheLastSeparator)
{
    const unsigned seed = 2126;
    std::printf("seed %u\n", seed);
    std::mt19937 random(seed);
    // Two of the five characters are separators, so most longer names hold several, in mixed order
    // and also at the very end, where the expected part is empty.
    const std::string alphabet = "ab\\:.";
    std::uniform_int_distribution<std::size_t> pick(0, alphabet.size() - 1);
    std::uniform_int_distribution<int> length(0, 40);
    for (int round = 0; round < 5000; ++round) {
        std::string nev;
        for (int n = length(random); n > 0; --n) {
            nev += alphabet[pick(random)];
        }
        const std::size_t separator = nev.find_last_of("\\:");
        const std::string expected =
            separator == std::string::npos ? nev : nev.substr(separator + 1);
        // ASSERT stops at the first wrong split and prints the name that caused it.
        ASSERT_EQ(NamePart(nev), expected) << nev;
    }
}

TEST(FindWalkNames, NamePartAndCommentLines)
{
    EXPECT_EQ(NamePart("A\\B\\c.txt"), "c.txt");
    EXPECT_EQ(NamePart("D:x"), "x");
    EXPECT_EQ(NamePart("plain"), "plain");
    EXPECT_EQ(NamePart("A\\"), "");
    EXPECT_EQ(NamePart(std::string_view()), "");
    // The colon comes after the backslash here, so the cut is at the last of either kind.
    EXPECT_EQ(NamePart("C:\\a:b"), "b");
    std::string joined;
    // Only a full "\r\n" pair turns into a blank: the single "\r" and "\n" stay, and the two pairs
    // at the end give two blanks.
    JoinCommentLines("a\r\nb\rc\nd\r\n\r\n", joined);
    EXPECT_EQ(joined, "a b\rc\nd  ");
}

} // namespace
} // namespace app
