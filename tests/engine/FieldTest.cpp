/*
 * Checks how fields and variants convert between their stored type and the types a caller asks
 * for, and which error a refused conversion raises. The fixture prepares a table with one field
 * for each tested type and points it at a single record, so tests write through one accessor and
 * read back through another without posting. Variants are tested on their own as well, because
 * their rounding and null rules differ from those of the fields. The last test covers the
 * numbering and lookup of field and index definitions. Expected texts rely on the Hungarian format
 * settings, which have to be set before any conversion.
 */
#include <cmath>
#include <functional>
#include <string>

#include <gtest/gtest.h>

#include "engine/DB.h"
#include "platform/DateTime.h"
#include "platform/FormatSettings.h"
#include "tests/engine/StoreTestTable.h"

namespace db {
namespace {

using enginetest::newRecord;
using enginetest::RecordPtr;
using enginetest::StoreTestTable;

class FieldTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The settings are shared by the whole process, so they are set for each test. They make
        // the comma the decimal separator, as in "1,5".
        platform::setFormatSettings(platform::hungarianFormatSettings());
        TFieldDefs& defs = table.FieldDefs();
        defs.Add("S", ftString, 5);
        defs.Add("I", ftInteger);
        defs.Add("Small", ftSmallint);
        defs.Add("W", ftWord);
        defs.Add("L", ftLargeint);
        defs.Add("F", ftFloat);
        defs.Add("Bcd", ftBCD);
        defs.Add("B", ftBoolean);
        defs.Add("D", ftDate);
        defs.Add("T", ftTime);
        defs.Add("DT", ftDateTime);
        defs.Add("TS", ftTimeStamp);
        defs.Add("WS", ftWideString, 4);
        defs.Add("VB", ftVarBytes, 3);
        defs.Add("M", ftMemo);
        table.Prepare();
        record = newRecord(table.Store());
        // From here on the fields read and write this record. The table gets a bare pointer;
        // record keeps the ownership.
        table.Use(record.get());
    }

    TField& f(const char* name) { return table.FieldByName(name); }

    // Catches Error and types derived from it; any other exception escapes and fails the test.
    // Without an exception the result is "no error", which matches no expected message.
    template <typename Error>
    std::string errorOf(const std::function<void()>& action)
    {
        try {
            action();
        } catch (const Error& e) {
            return e.what();
        }
        return "no error";
    }

    // Declared before record, so the record is released while the store it came from still exists.
    StoreTestTable table;
    RecordPtr record;
};

TEST_F(FieldTest, TextFields)
{
    // Nine characters are cut to five. "Árvíz" takes seven bytes in UTF-8, so a limit counted in
    // bytes would cut it shorter.
    f("S").SetAsString("Árvíztűrő");
    EXPECT_EQ(f("S").AsString(), "Árvíz") << "Size counts characters";
    f("S").SetAsInteger(-12);
    EXPECT_EQ(f("S").AsInteger(), -12);
    EXPECT_DOUBLE_EQ(f("S").AsFloat(), -12.0);
    // A text field stores a boolean as "T", while a boolean variant assigned to it gives "True".
    f("S").SetAsBoolean(true);
    EXPECT_EQ(f("S").AsString(), "T");
    EXPECT_TRUE(f("S").AsBoolean());
    // Empty text is kept apart from null here: it is a value, and one that does not convert to a
    // number. Only Clear makes the field null.
    f("S").SetAsString("");
    EXPECT_FALSE(f("S").IsNull()) << "an empty text is a value";
    EXPECT_THROW(f("S").AsInteger(), platform::EConvertError);
    f("S").Clear();
    EXPECT_TRUE(f("S").IsNull());
    EXPECT_TRUE(f("S").AsVariant().IsNull());

    // The first letter takes one UTF-16 unit and the emoji a surrogate pair of two, so x fills the
    // fourth unit and y and z are dropped.
    f("WS").SetAsString("ő\U0001F600xyz");
    EXPECT_EQ(f("WS").AsString(), "ő\U0001F600x") << "Size counts UTF-16 units";
}

TEST_F(FieldTest, IntegerFields)
{
    f("I").SetAsString("42");
    EXPECT_EQ(f("I").AsInteger(), 42);
    EXPECT_EQ(f("I").AsString(), "42");
    EXPECT_EQ(f("I").AsLargeInt(), 42);
    EXPECT_EQ(f("I").AsVariant().AsInteger(), 42);
    // A tie goes to the even neighbour, 2. A variant holding 2.5 converts to 3 instead, so the two
    // roundings must not be merged.
    f("I").SetAsFloat(2.5);
    EXPECT_EQ(f("I").AsInteger(), 2) << "halves round to even";
    // Unlike in a text field, empty text makes a number field null, and null then reads as 0 or as
    // empty text.
    f("I").SetAsString("");
    EXPECT_TRUE(f("I").IsNull());
    EXPECT_EQ(f("I").AsInteger(), 0);
    EXPECT_EQ(f("I").AsString(), "");
    EXPECT_EQ(errorOf<EDatabaseError>([&] { f("I").AsBoolean(); }),
              "T: Cannot access field 'I' as type Boolean");
    // Text that is no number raises the conversion error, whereas a number outside the field's
    // range raises the database error that names the field and, for Small, its limits.
    EXPECT_THROW(f("I").SetAsString("x"), platform::EConvertError);
    EXPECT_EQ(errorOf<EDatabaseError>([&] { f("Small").SetAsInteger(40000); }),
              "T: 40000 is not a valid value for field 'Small'. The allowed range is -32768 to "
              "32767");
    EXPECT_THROW(f("W").SetAsInteger(-1), EDatabaseError);
    f("W").SetAsInteger(65535);
    EXPECT_EQ(f("W").AsInteger(), 65535);
    // Needs more than 32 bits, so a detour through a 32-bit integer would show.
    f("L").SetAsLargeInt(-5000000000LL);
    EXPECT_EQ(f("L").AsLargeInt(), -5000000000LL);
    EXPECT_EQ(f("L").AsVariant().AsInt64(), -5000000000LL);
}

TEST_F(FieldTest, FloatAndDecimalFields)
{
    f("F").SetAsString("1,5");
    EXPECT_DOUBLE_EQ(f("F").AsFloat(), 1.5);
    EXPECT_EQ(f("F").AsString(), "1,5");
    f("Bcd").SetAsFloat(12.3456);
    EXPECT_DOUBLE_EQ(f("Bcd").AsFloat(), 12.3456);
    // Currency is a whole number of ten-thousandths: 12.3456 reads as 123456, and -5 written below
    // becomes -0.0005.
    EXPECT_EQ(f("Bcd").AsVariant().AsCurrency(), 123456);
    f("Bcd").SetAsVariant(Variant::FromCurrency(-5));
    EXPECT_DOUBLE_EQ(f("Bcd").AsFloat(), -0.0005);
}

// One float and what each integer read makes of it. The two errors are separate because 3e9 fits
// 64 bits but not 32.
struct FloatToIntegerCase
{
    double value;
    // The message of AsLargeInt's and of AsInteger's conversion error; nullptr for a value.
    const char* largeIntError;
    const char* integerError;
};

// A number that no integer of the type holds raises the conversion error instead of a cast that
// has no defined result.
const FloatToIntegerCase kFloatToIntegerCases[] = {
    {1e300, "'1E300' is not a valid integer value", "'1E300' is not a valid integer value"},
    {-1e300, "'-1E300' is not a valid integer value", "'-1E300' is not a valid integer value"},
    {9.3e18, "'9,3E18' is not a valid integer value", "'9,3E18' is not a valid integer value"},
    {std::nan(""), "'NAN' is not a valid integer value", "'NAN' is not a valid integer value"},
    {HUGE_VAL, "'INF' is not a valid integer value", "'INF' is not a valid integer value"},
    {3e9, nullptr, "'3000000000' is not a valid integer value"},
    {-2147483648.4, nullptr, nullptr},
    {2147483647.0, nullptr, nullptr},
};

// A nullptr message means that the read must succeed with the rounded value. The limits apply
// after rounding: -2147483648.4 becomes -2147483648, the lowest 32-bit integer, and passes.
TEST_F(FieldTest, FloatsOutsideTheIntegerRangeRaiseTheConversionError)
{
    for (const FloatToIntegerCase& c : kFloatToIntegerCases) {
        SCOPED_TRACE(c.value);
        f("F").SetAsFloat(c.value);
        if (c.largeIntError != nullptr) {
            EXPECT_EQ(errorOf<platform::EConvertError>([&] { f("F").AsLargeInt(); }),
                      c.largeIntError);
        } else {
            // llround takes ties away from zero while the field takes them to even, so this
            // comparison holds only for values that are not ties; 2.5 would give 3 here and 2 from
            // the field.
            EXPECT_EQ(f("F").AsLargeInt(), std::llround(c.value));
        }
        if (c.integerError != nullptr) {
            EXPECT_EQ(errorOf<platform::EConvertError>([&] { f("F").AsInteger(); }),
                      c.integerError);
        } else {
            EXPECT_EQ(f("F").AsInteger(), std::llround(c.value));
        }
    }
    // Decimal fields follow the same rule: 5e9 fits the 64-bit read and is refused by the 32-bit
    // one.
    f("Bcd").SetAsFloat(5e9);
    EXPECT_EQ(f("Bcd").AsLargeInt(), 5'000'000'000);
    EXPECT_EQ(errorOf<platform::EConvertError>([&] { f("Bcd").AsInteger(); }),
              "'5000000000' is not a valid integer value");
}

TEST_F(FieldTest, BooleanFields)
{
    // Input may be shortened and in either case, but reading gives the full word "True" or
    // "False".
    f("B").SetAsString("t");
    EXPECT_TRUE(f("B").AsBoolean());
    EXPECT_EQ(f("B").AsString(), "True");
    f("B").SetAsString("FALSE");
    EXPECT_FALSE(f("B").AsBoolean());
    EXPECT_EQ(f("B").AsString(), "False");
    EXPECT_EQ(errorOf<EDatabaseError>([&] { f("B").SetAsString("maybe"); }),
              "T: 'maybe' is not a valid boolean value for field 'B'");
}

TEST_F(FieldTest, DateAndTimeFields)
{
    const platform::TDateTime moment =
        platform::EncodeDate(2024, 2, 29) + platform::EncodeTime(13, 45, 30, 250);
    f("DT").SetAsDateTime(moment);
    EXPECT_NEAR(f("DT").AsDateTime(), moment, 1e-9);
    EXPECT_EQ(f("DT").AsString(), platform::DateTimeToStr(moment));
    // The same moment goes into each kind of field: the date field drops the time of day, and the
    // time field drops the date.
    f("D").SetAsDateTime(moment);
    EXPECT_DOUBLE_EQ(f("D").AsDateTime(), platform::EncodeDate(2024, 2, 29));
    f("T").SetAsDateTime(moment);
    // The tolerance is in days; 1e-9 of a day is under a tenth of a millisecond, so a lost
    // millisecond would be noticed.
    EXPECT_NEAR(f("T").AsDateTime(), platform::EncodeTime(13, 45, 30, 250), 1e-9);
    f("TS").SetAsDateTime(moment);
    EXPECT_NEAR(f("TS").AsDateTime(), moment, 1e-9);
    // The text form has no milliseconds, so the 250 written earlier come back as 0.
    f("DT").SetAsString(platform::DateTimeToStr(moment));
    EXPECT_NEAR(f("DT").AsDateTime(),
                platform::EncodeDate(2024, 2, 29) + platform::EncodeTime(13, 45, 30, 0), 1e-9);
    EXPECT_THROW(f("DT").SetAsString("not a date"), platform::EConvertError);
    EXPECT_EQ(errorOf<EDatabaseError>([&] { f("F").AsDateTime(); }),
              "T: Cannot access field 'F' as type DateTime");

    // The native form of a DateTime value is the time stamp in milliseconds.
    double stored = 0;
    // The field still holds the value set from text, since the failed assignment of "not a date"
    // must leave it alone; hence 0 milliseconds in the expected stamp.
    ASSERT_TRUE(f("DT").GetData(&stored));
    EXPECT_DOUBLE_EQ(stored,
                     platform::TimeStampToMSecs(platform::DateTimeToTimeStamp(
                         platform::EncodeDate(2024, 2, 29) + platform::EncodeTime(13, 45, 30, 0))));
}

TEST_F(FieldTest, ByteStringsAndBlobs)
{
    // The explicit length carries the text past its zero byte. Size 3 then keeps a, the zero and
    // b, so the zero counts as data and does not end the value.
    f("VB").SetAsString(std::string("a\0bcd", 5));
    EXPECT_EQ(f("VB").AsString(), std::string("a\0b", 3));
    EXPECT_THROW(f("M").AsString(), EInvalidCast) << "this table has no blob streams";
    platform::TMemoryStream stream;
    EXPECT_THROW(f("I").LoadFromStream(stream), EInvalidCast);
}

// Each assignment goes by the kind the variant holds: the text "7" is parsed, Null clears the
// field, and a nonzero integer is true for a boolean field. Text that cannot be parsed raises the
// variant's cast error, not the EConvertError that SetAsString raises.
TEST_F(FieldTest, VariantsSetEveryKind)
{
    f("I").SetAsVariant(Variant("7"));
    EXPECT_EQ(f("I").AsInteger(), 7);
    f("I").SetAsVariant(Variant::Null());
    EXPECT_TRUE(f("I").IsNull());
    f("S").SetAsVariant(Variant(true));
    EXPECT_EQ(f("S").AsString(), "True");
    f("DT").SetAsVariant(Variant::FromDateTime(45000.25));
    EXPECT_NEAR(f("DT").AsDateTime(), 45000.25, 1e-9);
    EXPECT_EQ(f("DT").AsVariant().kind(), Variant::Kind::Date);
    f("B").SetAsVariant(Variant(std::int32_t{3}));
    EXPECT_TRUE(f("B").AsBoolean());
    EXPECT_THROW(f("I").SetAsVariant(Variant("abc")), EVariantTypeCastError);
}

TEST(Variant, Conversions)
{
    platform::setFormatSettings(platform::hungarianFormatSettings());
    EXPECT_EQ(Variant("12").AsInteger(), 12);
    EXPECT_DOUBLE_EQ(Variant("1,25").AsDouble(), 1.25);
    EXPECT_EQ(Variant(std::int64_t{1} << 40).AsInt64(), std::int64_t{1} << 40);
    EXPECT_EQ(Variant(2.5).AsInteger(), 3);
    EXPECT_EQ(Variant(true).AsString(), "True");
    EXPECT_EQ(Variant("true").AsBoolean(), true);
    EXPECT_DOUBLE_EQ(Variant::FromCurrency(12345).AsDouble(), 1.2345);
    EXPECT_EQ(Variant(1.5).AsCurrency(), 15000);
    // An unassigned variant reads as 0, while Null refuses the integer conversion in the cases
    // below; as text both are empty.
    EXPECT_EQ(Variant().AsInteger(), 0);
    EXPECT_EQ(Variant().AsString(), "");
    EXPECT_EQ(Variant::Null().AsString(), "");

    struct Case
    {
        Variant value;
        std::function<void(const Variant&)> convert;
        const char* message;
    };
    const Case cases[] = {
        {Variant("x"), [](const Variant& v) { v.AsInteger(); },
         "Could not convert variant of type (String) into type (Integer)"},
        {Variant::Null(), [](const Variant& v) { v.AsInteger(); },
         "Could not convert variant of type (Null) into type (Integer)"},
        {Variant(std::int64_t{1} << 40), [](const Variant& v) { v.AsInteger(); },
         "Could not convert variant of type (Int64) into type (Integer)"},
        {Variant::Null(), [](const Variant& v) { v.AsDateTime(); },
         "Could not convert variant of type (Null) into type (Date)"},
        {Variant("soon"), [](const Variant& v) { v.AsDateTime(); },
         "Could not convert variant of type (String) into type (Date)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        try {
            c.convert(c.value);
            // FAIL returns from the test and does not throw, so the handler below cannot swallow
            // it, and the remaining cases are skipped.
            FAIL() << "converted";
        } catch (const EVariantTypeCastError& e) {
            EXPECT_STREQ(e.what(), c.message);
        }
    }
}

TEST(Variant, ArraysKnowTheirDimensions)
{
    const Variant one = Variant::Array({Variant(1), Variant("b")});
    EXPECT_TRUE(one.IsArray());
    EXPECT_EQ(one.DimCount(), 1);
    // The bound is the last valid index, not the length: two elements give 1, and Element(2) is
    // already out of range. A plain value has no dimensions and refuses even index 0.
    EXPECT_EQ(one.HighBound(), 1);
    EXPECT_EQ(one.Element(1).AsString(), "b");
    EXPECT_THROW(one.Element(2), EVariantBoundsError);
    EXPECT_THROW(Variant(1).Element(0), EVariantBoundsError);
    EXPECT_EQ(Variant::Array({Variant(1), Variant(2), Variant(3), Variant(4)}, 2).DimCount(), 2);
    EXPECT_EQ(Variant(1).DimCount(), 0);
}

TEST(FieldDefs, NumberingNamesAndLookups)
{
    TFieldDefs defs(nullptr);
    defs.Add("A", ftInteger, 0, true);
    // The reference is still used after Z is added, so the list must not move its definitions when
    // it grows.
    TFieldDef& adt = defs.AddFieldDef();
    adt.SetName("P");
    adt.SetDataType(ftADT);
    adt.ChildDefs().Add("C", ftString, 10);
    defs.Add("Z", ftMemo);
    // Count takes the top level only, A, P and Z; TotalCount adds the child C.
    EXPECT_EQ(defs.Count(), 3);
    EXPECT_EQ(defs.TotalCount(), 4);
    EXPECT_EQ(defs.Find("a").FieldNo(), 1);
    EXPECT_TRUE(defs.Find("A").Required());
    // Numbers run depth first, a parent before its children: A is 1, P 2, C 3 and Z 4. Deleting A
    // moves the later ones down, which makes Z 3.
    EXPECT_EQ(adt.ChildDefs()[0].FieldNo(), 3);
    EXPECT_EQ(adt.ChildDefs()[0].DisplayName(), "P.C");
    EXPECT_EQ(defs.Find("Z").FieldNo(), 4);
    defs.Delete(0);
    EXPECT_EQ(defs.Find("Z").FieldNo(), 3);
    try {
        defs.Find("Q");
        FAIL() << "found";
    } catch (const EDatabaseError& e) {
        EXPECT_STREQ(e.what(), "Field 'Q' not found");
    }

    TIndexDefs indexes(nullptr);
    TIndexDef& byName = indexes.Add("ByName", "Nev;CDID", ixCaseInsensitive);
    // Set through the reference Add returned and read back through Find, which shows that both
    // reach the same definition.
    byName.DescFields = "CDID";
    byName.CaseInsFields = "Nev";
    EXPECT_EQ(indexes.Find("byname").DescFields, "CDID");
    // A missing name gives -1 from IndexOf but an exception from Find.
    EXPECT_EQ(indexes.IndexOf("Other"), -1);
    EXPECT_THROW(indexes.Find("Other"), EDatabaseError);
}

} // namespace
} // namespace db
