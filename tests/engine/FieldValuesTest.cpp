/*
 * Checks the engine's value helpers on raw bytes: ordering two stored values, converting BCD to
 * currency, field sizes and type sets, value buffers, wide text, index options and the field list.
 * Small builders turn plain C++ values into the stored form, and a table of cases feeds them to
 * CompareFieldValues under a Hungarian locale. The remaining tests use neither that fixture nor an
 * open table.
 */
#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/dmqMemTable.h"
#include "platform/Utf8.h"
#include "tests/support/UserLocaleScope.h"

namespace dmq {
namespace {

using Bytes = std::vector<std::uint8_t>;
using namespace db;

// Copies the object's own bytes, so the result has the machine's layout. A size above that of the
// type pads with zeros, and a smaller one is raised to sizeof(T) so that the copy stays inside the
// vector.
template <typename T>
Bytes of(T value, std::size_t size = sizeof(T))
{
    Bytes bytes(std::max(size, sizeof(T)), 0);
    std::memcpy(bytes.data(), &value, sizeof(T));
    return bytes;
}

// Adds the closing zero that stored narrow text carries: "ab" becomes three bytes.
Bytes text(const std::string& value)
{
    Bytes bytes(value.begin(), value.end());
    bytes.push_back(0);
    return bytes;
}

// The buffer needs four bytes for the length and two for each UTF-16 unit before WideTextToValue
// fills it, so "abc" takes 4 + 6 = 10 bytes.
Bytes wide(const std::string& value)
{
    const std::u16string units = platform::utf8ToUtf16(value);
    Bytes bytes(4 + units.size() * 2);
    WideTextToValue(units, bytes.data());
    return bytes;
}

// The argument counts ten-thousandths: 12300 stands for 1.23.
Bytes bcd(std::int64_t currency)
{
    return of(CurrToBCD(currency));
}

// Month and day are the same in every stamp, so two stamps differ only where the arguments do.
Bytes stamp(std::int16_t year, std::uint16_t second)
{
    TSQLTimeStamp value;
    value.Year = year;
    value.Month = 5;
    value.Day = 6;
    value.Second = second;
    return of(value);
}

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();
// Locale id for comparing by the user's locale, which CompareFieldValuesTest sets to hu_HU for the
// text cases.
constexpr std::uint32_t kUserDefault = 1024;
// Must differ from 0 and 1, the two values a case can demand of the flag.
constexpr int kKeep = 2;

struct CompareCase
{
    const char* name;
    TFieldType type;
    // The first operand. The operands are not interchangeable under mtifoPartial: key "ab" matches
    // "abc", while key "abcd" sorts after "abc".
    Bytes key;
    Bytes a;
    TdmqifoOptions options;
    // The sign of key against a, with a descending option already applied: 1 against 2 gives -1,
    // and 1 when descending.
    int expected;
    // 0 or 1: the full-compare flag after the call; kKeep: left as passed.
    int fullCompare;
};

// Partial cases clear the flag when the lengths differ, so a caller can tell a matching beginning
// from a full match: "ab" against "abc" gives 0 with flag 0, "abc" against "abc" gives 0 with flag
// 1. DateFirstFourBytesOnly sets bits above the low 32, which must be ignored. "Ádám" sorts before
// "Béla" by locale but after it by codes, and wide text keeps the locale order even with
// mtifoIgnoreLocale. Types without an order give 0 and leave the flag alone, even when descending.
const CompareCase kCases[] = {
    {"IntegerLess", ftInteger, of<std::int32_t>(1), of<std::int32_t>(2), 0, -1, 1},
    {"IntegerSigned", ftInteger, of<std::int32_t>(-5), of<std::int32_t>(3), 0, -1, 1},
    {"IntegerDescending", ftInteger, of<std::int32_t>(1), of<std::int32_t>(2), mtifoDescending, 1,
     1},
    {"AutoIncEqual", ftAutoInc, of<std::int32_t>(7), of<std::int32_t>(7), 0, 0, 1},
    {"SmallintSigned", ftSmallint, of<std::int16_t>(-1), of<std::int16_t>(1), 0, -1, 1},
    {"WordUnsigned", ftWord, of<std::uint16_t>(0xFFFF), of<std::uint16_t>(1), 0, 1, 1},
    {"LargeintSigned", ftLargeint, of<std::int64_t>(-1), of<std::int64_t>(1), 0, -1, 1},
    {"LargeintHighWord", ftLargeint, of<std::int64_t>(0x100000000LL),
     of<std::int64_t>(0xFFFFFFFFLL), 0, 1, 1},
    {"BooleanFalseFirst", ftBoolean, of<std::uint16_t>(0), of<std::uint16_t>(5), 0, -1, 1},
    {"BooleanAnyNonZeroIsTrue", ftBoolean, of<std::uint16_t>(7), of<std::uint16_t>(1), 0, 0, 1},
    {"FloatLess", ftFloat, of(1.5), of(2.5), 0, -1, 1},
    {"CurrencyGreater", ftCurrency, of(3.0), of(2.5), 0, 1, 1},
    {"NaNBeforeEveryNumber", ftFloat, of(kNaN), of(-kInf), 0, -1, 1},
    {"NumberAfterNaN", ftFloat, of(-kInf), of(kNaN), 0, 1, 1},
    {"NaNEqualsNaN", ftFloat, of(kNaN), of(kNaN), 0, 0, 1},
    {"DateTimeNaNFirst", ftDateTime, of(kNaN), of(1.0), 0, -1, 1},
    {"DateTimeDifference", ftDateTime, of(2.0), of(1.0), 0, 1, 1},
    {"DateFirstFourBytesOnly", ftDate, of<std::int64_t>(10 | (1LL << 40)),
     of<std::int64_t>(10 | (2LL << 40)), 0, 0, 1},
    {"TimeMilliseconds", ftTime, of<std::int64_t>(500), of<std::int64_t>(400), 0, 1, 1},
    {"BcdEqualValues", ftBCD, bcd(12300), bcd(12300), 0, 0, 1},
    {"BcdLess", ftFMTBcd, bcd(-12300), bcd(100), 0, -1, 1},
    {"TimeStampYear", ftTimeStamp, stamp(1999, 59), stamp(2000, 0), 0, -1, 1},
    {"TimeStampSecond", ftTimeStamp, stamp(2000, 2), stamp(2000, 1), 0, 1, 1},
    {"StringLocale", ftString, text("abc"), text("abd"), 0, -1, 1},
    {"StringDescending", ftString, text("abc"), text("abd"), mtifoDescending, 1, 1},
    {"PartialPrefixMatches", ftString, text("ab"), text("abc"), mtifoPartial, 0, 0},
    {"PartialLongerKey", ftString, text("abcd"), text("abc"), mtifoPartial, 1, 0},
    {"PartialSameLength", ftString, text("abc"), text("abc"), mtifoPartial, 0, 1},
    {"PartialCutsWholeCharacters", ftString, text("Ár"), text("Árvíztűrő"), mtifoPartial, 0, 0},
    {"PartialAccentDiffers", ftString, text("Ar"), text("Árvíztűrő"),
     mtifoPartial | mtifoIgnoreLocale, -1, 0},
    {"CaseSensitiveLocale", ftString, text("abc"), text("ABC"), 0, -1, 1},
    {"CaseInsensitiveLocale", ftString, text("abc"), text("ABC"), mtifoCaseInsensitive, 0, 1},
    {"AccentsCountIgnoringCase", ftString, text("abc"), text("ábc"), mtifoCaseInsensitive, -1, 1},
    {"LocaleOrdersAccentedFirstLetter", ftString, text("Ádám"), text("Béla"), 0, -1, 1},
    {"ByCodesOrdersAccentedLast", ftString, text("Ádám"), text("Béla"), mtifoIgnoreLocale, 1, 1},
    {"ByCodesFoldsAToZ", ftString, text("a"), text("A"), mtifoIgnoreLocale | mtifoCaseInsensitive,
     0, 1},
    {"ByCodesKeepsAccentCase", ftString, text("ä"), text("Ä"),
     mtifoIgnoreLocale | mtifoCaseInsensitive, 1, 1},
    {"ByCodesWindows1250Order", ftString, text("ő"), text("ű"), mtifoIgnoreLocale, -1, 1},
    {"FixedCharAsText", ftFixedChar, text("b"), text("a"), 0, 1, 1},
    {"GuidAsText", ftGuid, text("{A}"), text("{B}"), 0, -1, 1},
    {"WideLocale", ftWideString, wide("abc"), wide("abd"), 0, -1, 1},
    {"WidePartial", ftWideString, wide("ár"), wide("árvíz"), mtifoPartial, 0, 0},
    {"WideIgnoreLocaleStillCollates", ftWideString, wide("Ádám"), wide("Béla"), mtifoIgnoreLocale,
     -1, 1},
    {"WideIgnoreLocaleCaseInsensitive", ftWideString, wide("a"), wide("A"),
     mtifoIgnoreLocale | mtifoCaseInsensitive, 0, 1},
    {"BlobNeverOrders", ftBlob, text("a"), text("b"), mtifoDescending, 0, kKeep},
    {"MemoNeverOrders", ftMemo, text("a"), text("b"), 0, 0, kKeep},
    {"BytesNeverOrder", ftBytes, text("a"), text("b"), 0, 0, kKeep},
    {"UnknownOrdinal", static_cast<TFieldType>(40), text("a"), text("b"), 0, 0, kKeep},
};

class CompareFieldValuesTest : public ::testing::TestWithParam<CompareCase>
{
private:
    // Set up before the test body runs, because the results for accented letters depend on the
    // locale in force.
    testsupport::UserLocaleScope m_locale{"hu_HU"};
};

// Only the sign of a comparison counts as its result, so any magnitude is reduced to -1, 0 or 1.
int signOf(int value)
{
    return value < 0 ? -1 : (value > 0 ? 1 : 0);
}

TEST_P(CompareFieldValuesTest, GivesSignAndFullCompare)
{
    const CompareCase& c = GetParam();
    // Both starting values are needed to tell a flag that was set from one that was left alone;
    // with a single start, a kKeep case could pass by chance.
    for (const bool initial : {false, true}) {
        SCOPED_TRACE(initial ? "full compare passed true" : "full compare passed false");
        bool fullCompare = initial;
        const int result = CompareFieldValues(c.key.data(), c.a.data(), c.type, kUserDefault,
                                              c.options, fullCompare);
        EXPECT_EQ(signOf(result), c.expected);
        // An integer case expects true from either start, while a blob case expects back whatever
        // was passed.
        EXPECT_EQ(fullCompare, c.fullCompare == kKeep ? initial : c.fullCompare == 1);
    }
}

INSTANTIATE_TEST_SUITE_P(Classes, CompareFieldValuesTest, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(CompareFieldValues, UnknownLocaleFailsOnlyWhenTheLocaleIsUsed)
{
    const Bytes a = text("a");
    const Bytes b = text("b");
    bool fullCompare = true;
    try {
        CompareFieldValues(a.data(), b.data(), ftString, 0x1234, 0, fullCompare);
        FAIL() << "no exception";
    } catch (const EMemTableInvalidLocale& e) {
        EXPECT_STREQ(e.what(), "Invalid locale.");
    }
    EXPECT_THROW(CompareFieldValues(wide("a").data(), wide("b").data(), ftWideString, 0x1234, 0,
                                    fullCompare),
                 EMemTableInvalidLocale);
    // Comparing by codes does not look the locale up, so the same unknown id passes here, as it
    // does for integers below.
    EXPECT_LT(
        CompareFieldValues(a.data(), b.data(), ftString, 0x1234, mtifoIgnoreLocale, fullCompare),
        0);
    EXPECT_LT(CompareFieldValues(of<std::int32_t>(1).data(), of<std::int32_t>(2).data(), ftInteger,
                                 0x1234, 0, fullCompare),
              0);
}

TEST(CompareFieldValues, NaNKeepsTheOrderConsistent)
{
    // NaN appears twice and zero with both signs, so equal and special values are also met as
    // distinct elements.
    const double values[] = {kNaN, 1.0, -kInf, 0.0, kNaN, kInf, -1.0, -0.0};
    const auto cmp = [](double a, double b) {
        bool fullCompare = true;
        return signOf(
            CompareFieldValues(of(a).data(), of(b).data(), ftFloat, kUserDefault, 0, fullCompare));
    };
    for (double a : values) {
        for (double b : values) {
            // Swapping the operands must flip the sign, which also forces 0 for a value against
            // itself.
            EXPECT_EQ(cmp(a, b), -cmp(b, a)) << a << " " << b;
            for (double c : values) {
                // Checks that the order carries over three values. If NaN counted as equal to
                // every number, 1 <= NaN and NaN <= 0 would hold while 1 <= 0 does not, and
                // sorting or searching by such an order would go astray.
                if (cmp(a, b) <= 0 && cmp(b, c) <= 0) {
                    EXPECT_LE(cmp(a, c), 0) << a << " " << b << " " << c;
                }
            }
        }
    }
}

TEST(BCDToCurr, ConvertsExactlyAndRefusesWhatDoesNotFit)
{
    std::int64_t currency = 0;
    ASSERT_TRUE(BCDToCurr(CurrToBCD(-1234567), currency));
    EXPECT_EQ(currency, -1234567);
    // The smallest value has no positive counterpart in 64 bits, so a conversion that simply
    // negates it would overflow.
    ASSERT_TRUE(BCDToCurr(CurrToBCD(std::numeric_limits<std::int64_t>::min()), currency));
    EXPECT_EQ(currency, std::numeric_limits<std::int64_t>::min());

    // 1.23456 with five decimals: rounded to four.
    TBcd fine;
    fine.Precision = 6;
    fine.SignSpecialPlaces = 5;
    // Two digits are packed into each byte. In ten-thousandths 1.23456 is 12345.6, which rounds up
    // to 12346.
    const std::uint8_t digits[] = {0x12, 0x34, 0x56};
    std::memcpy(fine.Fraction, digits, sizeof digits);
    ASSERT_TRUE(BCDToCurr(fine, currency));
    EXPECT_EQ(currency, 12346);

    // Twenty integer digits do not fit a 64-bit count of ten-thousandths.
    TBcd huge;
    huge.Precision = 20;
    std::memset(huge.Fraction, 0x99, 10);
    EXPECT_FALSE(BCDToCurr(huge, currency));
    const Bytes big = of(huge);
    bool fullCompare = false;
    // A BCD value that cannot be converted does not throw in a comparison but counts as equal,
    // here even to zero.
    EXPECT_EQ(CompareFieldValues(big.data(), bcd(0).data(), ftBCD, kUserDefault, 0, fullCompare),
              0);
}

TEST(FieldTypes, SizesAndSets)
{
    // A narrow character is given four bytes and the text one closing zero: 20 * 4 + 1 = 81. Wide
    // text below takes a four-byte length and two bytes per unit: 4 + 20 * 2 = 44.
    EXPECT_EQ(FieldDataSize(ftString, 20), 81);
    EXPECT_EQ(FieldDataSize(ftWideString, 20), 44);
    EXPECT_EQ(FieldDataSize(ftInteger, 0), 4);
    EXPECT_EQ(FieldDataSize(ftBCD, 0), 34);
    EXPECT_EQ(FieldDataSize(ftTimeStamp, 0), 16);
    EXPECT_EQ(FieldDataSize(ftGuid, 38), 39);
    EXPECT_EQ(FieldDataSize(ftMemo, 0), 0);
    EXPECT_EQ(FieldDataSize(static_cast<TFieldType>(40), 9), 0);
    for (int ordinal = 0; ordinal <= 39; ++ordinal) {
        const auto type = static_cast<TFieldType>(ordinal);
        SCOPED_TRACE(ordinal);
        // Within 0 to 39 this names 0, 22, 28, 29, 32 to 34, 38 and 39; a newly supported type has
        // to be taken out here as well.
        const bool unsupported = ordinal == 0 || ordinal == 22 ||
                                 (ordinal >= 28 && ordinal <= 29) ||
                                 (ordinal >= 32 && ordinal <= 34) || ordinal > 37;
        EXPECT_EQ(IsSupportedType(type), !unsupported);
        // Blob types must stay a subset of the byte data types. The reverse does not hold, as
        // ftBytes shows below.
        if (IsBlobType(type)) {
            EXPECT_TRUE(IsByteDataType(type));
        }
    }
    EXPECT_TRUE(IsByteDataType(ftVarBytes));
    EXPECT_FALSE(IsBlobType(ftBytes));
    EXPECT_TRUE(IsShortOutOfLineType(ftWideString));
    EXPECT_FALSE(IsShortOutOfLineType(ftGuid));
}

TEST(ValueBuffers, HoldLengthAndBytes)
{
    TdmqValueBuffer* zeroed = NewValueBuffer(5);
    EXPECT_EQ(ValueBufferLength(zeroed), 5u);
    EXPECT_EQ(std::memcmp(ValueBufferBytes(zeroed), "\0\0\0\0\0", 5), 0);
    TdmqValueBuffer* copy = ValueBufferFrom("hello", 5);
    TdmqValueBuffer* again = CopyValueBuffer(copy);
    // The length is passed explicitly, because the buffer was made from five bytes without a
    // closing zero.
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(ValueBufferBytes(again)), 5), "hello");
    // Each buffer is freed on its own, the copy included, and freeing a null pointer is allowed.
    FreeValueBuffer(zeroed);
    FreeValueBuffer(copy);
    FreeValueBuffer(again);
    FreeValueBuffer(nullptr);
}

TEST(WideText, StoredFormRoundTrips)
{
    // The last character lies outside the basic plane and takes two units, so the text has 5 + 2 =
    // 7 units and the stored length must be 14 bytes.
    const std::u16string value = u"árvíz\U0001F600";
    Bytes stored(4 + value.size() * 2);
    WideTextToValue(value, stored.data());
    std::uint32_t length;
    std::memcpy(&length, stored.data(), 4);
    EXPECT_EQ(length, value.size() * 2);
    EXPECT_EQ(WideTextFromValue(stored.data()), value);
}

TEST(IndexOptionsToCompareOptions, MapsAndDrops)
{
    // The primary and expression flags have no counterpart among the compare options and are
    // dropped, while the four flags below carry over.
    EXPECT_EQ(IndexOptionsToCompareOptions(ixPrimary), 0);
    EXPECT_EQ(IndexOptionsToCompareOptions(ixPrimary | ixExpression), 0);
    EXPECT_EQ(
        IndexOptionsToCompareOptions(ixUnique | ixDescending | ixCaseInsensitive | ixNonMaintained),
        mtcoUnique | mtcoDescending | mtcoCaseInsensitive | mtcoNonMaintained);
}

TEST(TdmqFieldList, HoldsAtMost256Entries)
{
    TdmqFieldList list;
    TField field("F", ftInteger);
    for (int i = 0; i < DMQ_MAX_FIELDS; ++i) {
        // AddField returns the position of the new entry, and the same field may be added
        // repeatedly.
        ASSERT_EQ(list.AddField(&field, 0), i);
    }
    try {
        list.AddField(&field, 0);
        FAIL() << "257th field accepted";
    } catch (const EMemTableError& e) {
        EXPECT_STREQ(e.what(), STooManyListFields);
    }
    // The refused entry must leave the list as it was.
    EXPECT_EQ(list.Count(), DMQ_MAX_FIELDS);
}

TEST(TdmqFieldList, AssignsAndMerges)
{
    TField a("A", ftInteger);
    TField b("B", ftString, 10);
    TField c("C", ftInteger);
    TdmqFieldList source;
    source.AddField(&a, mtifoDescending);
    source.AddField(&b, mtifoCaseInsensitive);
    source[0].FieldDataOffset = 7;
    source[0].FieldNo = 3;

    TdmqFieldList target;
    // Three entries against two in the source show that AssignTo replaces the list and does not
    // merely overwrite its beginning.
    target.AddField(&c, 0);
    target.AddField(&c, 0);
    target.AddField(&c, 0);
    source.AssignTo(target);
    ASSERT_EQ(target.Count(), 2);
    EXPECT_EQ(target[0].Field, &a);
    EXPECT_EQ(target[0].FieldOptions, mtifoDescending);
    EXPECT_EQ(target[0].FieldDataOffset, 7);
    EXPECT_EQ(target[0].FieldNo, 3);
    EXPECT_EQ(target.IndexOfField(&b), 1);
    EXPECT_EQ(target.IndexOfField(&c), -1);

    TdmqFieldList shorter;
    shorter.AddField(&a, mtifoPartial);
    // Options are combined by position and added to those present. The shorter list has one entry,
    // so the second target entry keeps its options.
    shorter.MergeOptionsInto(target);
    EXPECT_EQ(target[0].FieldOptions, mtifoDescending | mtifoPartial);
    EXPECT_EQ(target[1].FieldOptions, mtifoCaseInsensitive);
}

} // namespace
} // namespace dmq
