// The built-in catalogue: its texts against the data file it is built from, and the
// fall-back to English for every selection (no variant carries texts of its own).
#include <gtest/gtest.h>

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "base/catalogue/catalogue_test_support.h"
#include "base/catalogue/message_catalogue.h"
#include "base/catalogue/message_catalogue_blob.h"
#include "base/utf8_text.h"
#include "platform/support/run_command.h"

namespace {

// The expected texts come from the data files in the source tree, read independently of the built
// blob.
const std::string kDataDir = std::string(KM_SOURCE_DIR) + "/src/base/catalogue/";

struct DataFile {
    std::vector<std::wstring> texts;
    std::vector<std::wstring> variants;
};

// Lines of default_messages.tsv are an id, a tab and a text in literal notation; lines of
// variants.tsv are one name each; both are decoded from UTF-8 after unescaping.
DataFile ReadDataFiles()
{
    DataFile data;
    for (const std::string& line : km_test::DataLines(kDataDir + "default_messages.tsv")) {
        const size_t tab = line.find('\t');
        // The id column must equal the number of texts read so far, so ids start at 0 with no gaps
        // or repeats.
        EXPECT_EQ(line.substr(0, tab), std::to_string(data.texts.size()));
        data.texts.push_back(km::DecodeUtf8(km_test::StoredText(line.substr(tab + 1))));
    }
    for (const std::string& line : km_test::DataLines(kDataDir + "variants.tsv"))
        data.variants.push_back(km::DecodeUtf8(line));
    return data;
}

class BuiltInCatalogue : public ::testing::Test {
protected:
    // Each test gets freshly read data and a catalogue that has not been loaded.
    DataFile data = ReadDataFiles();
    km::MessageCatalogue catalogue;
};

TEST_F(BuiltInCatalogue, HoldsEveryDefaultTextOfTheDataFile)
{
    // The counts of 498 texts and 38 variants are fixed here, so the data file and these checks
    // change together.
    ASSERT_EQ(data.texts.size(), 498u);
    ASSERT_EQ(catalogue.Load(km::DefaultMessageCatalogueBlob(), L"", L"", L""), km::CatalogueError::None);
    ASSERT_EQ(catalogue.Count(), 498);
    for (int id = 0; id < 498; ++id)
        EXPECT_EQ(catalogue.GetRawMsg(id), data.texts[id]) << "message " << id;
    EXPECT_EQ(catalogue.VariantNames(), data.variants);
    EXPECT_EQ(catalogue.VariantNames().size(), 38u);
}

TEST_F(BuiltInCatalogue, KeepsTheStoredSequencesAsWritten)
{
    ASSERT_EQ(catalogue.Load(km::DefaultMessageCatalogueBlob(), L"", L"", L""), km::CatalogueError::None);
    // Texts come out as stored: a line feed stays a line feed, and backslash pairs and
    // placeholders such as $1, $e and %PRODUCTNAME pass through unchanged.
    struct Case {
        int id;
        const wchar_t* text;
    } cases[] = {
        {16, L"Your PC's desktop is loading and will appear shortly."},
        {163, L"Connection Alert"},
        {258, L"Connected."},
        {365, L"Connection refused."},
        {400, L"Undecipherable data received."},
        {2, L"Laser\nPointer"},                       // a stored line feed
        {21, L"Cannot read \"$1\".\\n\\n$e"},         // stored backslash-n pairs and "$e"
        {44, L"\\ bytes"},                            // stored backslash-blank
        {38, L"The %PRODUCTNAME service is shutting down."},
        {481, L"Key exchange: $1, $2 bits"},
    };
    for (const Case& c : cases)
        EXPECT_STREQ(catalogue.GetRawMsg(c.id), c.text) << c.id;
}

TEST_F(BuiltInCatalogue, EverySelectionFallsBackToEnglish)
{
    struct Selection {
        const wchar_t *language, *platform, *brand;
    } selections[] = {
        {L"de", L"", L""}, {L"DE", L"", L""}, {L"ko", L"macosx", L""}, {L"de", L"", L"ZVR"},
        {L"pt-BR", L"macosx", L"ZVR"}, {L"", L"macosx", L""}, {L"xx", L"yy", L"zz"},
    };
    // The same catalogue is reloaded for each selection; matched or not, every selection must give
    // the default texts.
    for (const Selection& s : selections) {
        ASSERT_EQ(catalogue.Load(km::DefaultMessageCatalogueBlob(), s.language, s.platform, s.brand),
                  km::CatalogueError::None);
        ASSERT_EQ(catalogue.Count(), 498);
        for (int id = 0; id < 498; ++id)
            ASSERT_EQ(catalogue.GetRawMsg(id), data.texts[id]) << "message " << id << " for " << s.language;
    }
}

TEST_F(BuiltInCatalogue, IdsOutsideTheCatalogueGiveTheEmptyText)
{
    // Extreme ids, before any load and after it, must give a non-null empty text.
    for (int id : {-1, 498, INT_MIN, INT_MAX}) {
        ASSERT_NE(catalogue.GetRawMsg(id), nullptr);
        EXPECT_STREQ(catalogue.GetRawMsg(id), L"") << "before loading, id " << id;
    }
    ASSERT_EQ(catalogue.Load(km::DefaultMessageCatalogueBlob(), L"", L"", L""), km::CatalogueError::None);
    for (int id : {-1, 498, INT_MIN, INT_MAX})
        EXPECT_STREQ(catalogue.GetRawMsg(id), L"") << id;
}

// Runs kmtool through the shell and returns its standard output; a nonzero exit fails the test.
std::string RunKmtool(const std::string& args)
{
    const CommandResult result = RunShell(std::string(KMTOOL_PATH) + " " + args);
    EXPECT_EQ(result.exitCode, 0) << args << "\n" << result.err;
    return result.out;
}

TEST_F(BuiltInCatalogue, KmtoolPrintsMessages)
{
    // --all prints one line per message: the id, a tab, and the UTF-8 text with each line feed
    // written as backslash-n.
    std::string expected;
    for (size_t id = 0; id < data.texts.size(); ++id) {
        std::string text = km::EncodeUtf8(data.texts[id]), escaped;
        for (char c : text)
            escaped += c == '\n' ? std::string("\\n") : std::string(1, c);
        expected += std::to_string(id) + "\t" + escaped + "\n";
    }
    EXPECT_EQ(RunKmtool("msg --all"), expected);
    // The selection options leave the output unchanged, because every selection falls back to
    // English.
    EXPECT_EQ(RunKmtool("msg --lang DE --brand ZVR --platform macosx --all"), expected);
    // A single id prints the raw text, line feed included, and then a newline.
    EXPECT_EQ(RunKmtool("msg 2"), "Laser\nPointer\n");
    EXPECT_EQ(RunKmtool("msg --lang ko --platform macosx 16"), km::EncodeUtf8(data.texts[16]) + "\n");
    // Out-of-range ids print only the newline.
    EXPECT_EQ(RunKmtool("msg 498"), "\n");
    EXPECT_EQ(RunKmtool("msg -1"), "\n");
    // A missing id, a non-numeric id and --lang without a value must each exit nonzero.
    EXPECT_NE(std::system(KMTOOL_PATH " msg 2>/dev/null"), 0);
    EXPECT_NE(std::system(KMTOOL_PATH " msg 1x 2>/dev/null"), 0);
    EXPECT_NE(std::system(KMTOOL_PATH " msg --lang 2>/dev/null"), 0);
}

}  // namespace
