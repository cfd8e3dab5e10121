/*
 * Checks that the catalogue and category schemas are defined, recognised and bound as expected. A
 * define function fills a table's field definitions and the table is opened; then its saved bytes,
 * the schema predicates or the field binders are compared with the expected results. The last test
 * copies the catalogue definitions with at most one deviation per table, to show how strict
 * HasCatalogueSchema is.
 */
#include <cstdint>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "catalogue/DMUnit_Schema.h"
#include "engine/dmqMemBinaryStreamFormat.h"
#include "engine/dmqMemTable.h"
#include "platform/Streams.h"
#include "tests/support/StreamBytes.h"

namespace app {
namespace {

// The stream a table saves, cut after its field-definition list: signature, version and the
// definitions.
std::vector<std::uint8_t> SavedDefinitions(dmq::TdmqMemTable& table, std::size_t definitionSize)
{
    platform::TMemoryStream stream;
    dmq::TdmqBinaryStreamFormat format;
    table.SaveToStreamUsingFormat(stream, &format);
    std::vector<std::uint8_t> bytes = stream.Bytes();
    // The cut follows the length of the expected definitions, so whatever the stream holds after
    // them is ignored. A shorter stream is left as it is and then fails the comparison.
    const std::size_t kept =
        savetest::kSignature.size() + savetest::kVersion251.size() + definitionSize;
    if (bytes.size() > kept) {
        bytes.resize(kept);
    }
    return bytes;
}

// One schema under test: define fills the table, definitions builds the expected bytes, and
// catalogue tells which predicate must accept the table and which auto-increment field it must
// have.
struct DefinitionCase
{
    const char* name;
    std::function<void(db::TDataSet&)> define;
    std::function<savetest::Bytes()> definitions;
    bool catalogue;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// DefinitionCase; otherwise failures would show the raw bytes of the struct.
void PrintTo(const DefinitionCase& c, std::ostream* os)
{
    *os << c.name;
}

class SchemaDefinitionTest : public testing::TestWithParam<DefinitionCase>
{};

// The field definitions as the file layout lays them out, assembled by hand, are the oracle.
TEST_P(SchemaDefinitionTest, SavesTheStoredFieldDefinitionsAndCountsAsItsSchemaOnly)
{
    const DefinitionCase& c = GetParam();
    dmq::TdmqMemTable table;
    // The define function must discard this earlier definition, or the saved bytes would not
    // match.
    table.FieldDefs().Add("Stale", db::ftString, 10);
    c.define(table);
    table.Open();
    const savetest::Bytes definitions = c.definitions();
    EXPECT_EQ(SavedDefinitions(table, definitions.size()),
              savetest::cat({savetest::kSignature, savetest::kVersion251, definitions}));
    EXPECT_EQ(HasCatalogueSchema(table), c.catalogue);
    EXPECT_EQ(HasCategorySchema(table), !c.catalogue);
    // Asserted, since the next check dereferences the pointer.
    ASSERT_NE(table.AutoIncField(), nullptr);
    EXPECT_EQ(table.AutoIncField()->FieldName(), c.catalogue ? "FileID" : "TypeID");
}

const DefinitionCase kDefinitionCases[] = {
    {"Catalogue", DefineCatalogueFields, [] { return savetest::catalogueFieldDefs(); }, true},
    {"Category", DefineCategoryFields, savetest::categoryFieldDefs, false},
};
// The case name becomes part of the test name, so it must be unique and hold only letters, digits
// and underscores.
INSTANTIATE_TEST_SUITE_P(Schemas, SchemaDefinitionTest, testing::ValuesIn(kDefinitionCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(SchemaBinderTest, BindsTheDefinedFieldsAndRaisesForAMissingOne)
{
    dmq::TdmqMemTable categories;
    DefineCategoryFields(categories);
    categories.Open();
    const TCategoryFields c(categories);
    // Comparing addresses, not names, proves that the binder refers to the table's own field
    // objects and not to copies.
    EXPECT_EQ(&c.TypeID, &categories.Fields()[0]);
    EXPECT_EQ(&c.TipusNev, &categories.Fields()[1]);
    EXPECT_EQ(&c.Ext, &categories.Fields()[2]);
    dmq::TdmqMemTable catalogue;
    DefineCatalogueFields(catalogue);
    catalogue.Open();
    const TCatalogueFields f(catalogue);
    EXPECT_EQ(&f.FileID, &catalogue.Fields()[0]);
    EXPECT_EQ(&f.Megjegyzes, &catalogue.Fields()[11]);

    // Two of the three category fields are defined, so the error must name the third, Ext.
    dmq::TdmqMemTable partial;
    partial.FieldDefs().Add(TCategoryFields::kTypeID, db::ftAutoInc);
    partial.FieldDefs().Add(TCategoryFields::kTipusNev, db::ftString, 32);
    partial.Open();
    try {
        const TCategoryFields missing(partial);
        ADD_FAILURE() << "no error for the missing field";
    } catch (const db::EDatabaseError& e) {
        EXPECT_STREQ(e.what(), "Field 'Ext' not found");
    }
    // The braces make a temporary; with parentheses the statement would declare a variable called
    // categories instead.
    EXPECT_THROW(TCatalogueFields{categories}, db::EDatabaseError);
}

// Tables that differ from the catalogue schema in one respect, none of which may pass for a
// catalogue.
struct SchemaCase
{
    const char* name;
    int field;              // the definition changed, or -1 for none
    db::TFieldType type;    // its new type
    int size;               // its new size
    bool dropLast;          // Megjegyzes left out
    bool extra;             // one more field at the end
    bool expectedCatalogue; // HasCatalogueSchema
};

// An index of -1 matches no definition, so type and size go unused in those rows.
const SchemaCase kSchemaCases[] = {
    {"unchanged", -1, db::ftUnknown, 0, false, false, true},
    {"SDirID missing", -1, db::ftUnknown, 0, true, false, false},
    {"extra field", -1, db::ftUnknown, 0, false, true, false},
    {"Nev of another size", 1, db::ftString, 100, false, false, false},
    {"Meret an Integer", 7, db::ftInteger, 0, false, false, false},
    {"FileID an Integer", 0, db::ftInteger, 0, false, false, false},
};

TEST(CatalogueSchemaTest, OnlyTheExactSchemaCountsAsCatalogue)
{
    dmq::TdmqMemTable schema;
    DefineCatalogueFields(schema);
    // This refers into schema, which must therefore outlive the loop. Only its definitions are
    // needed, so it is not opened.
    const db::TFieldDefs& catalogue = schema.FieldDefs();
    for (const SchemaCase& c : kSchemaCases) {
        SCOPED_TRACE(c.name);
        dmq::TdmqMemTable table;
        db::TFieldDefs& defs = table.FieldDefs();
        for (int i = 0; i < catalogue.Count(); ++i) {
            if (c.dropLast && i == catalogue.Count() - 1) {
                continue;
            }
            if (i == c.field) {
                // The name is kept, so only type or size can give the table away: Meret at index 7
                // is still Meret, but an Integer.
                defs.Add(catalogue[i].Name(), c.type, c.size);
            } else {
                defs.Add(catalogue[i].Name(), catalogue[i].DataType(), catalogue[i].Size());
            }
        }
        if (c.extra) {
            defs.Add("Extra", db::ftInteger);
        }
        table.Open();
        EXPECT_EQ(HasCatalogueSchema(table), c.expectedCatalogue);
    }
}

} // namespace
} // namespace app
