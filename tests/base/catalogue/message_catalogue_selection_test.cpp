// The selection order of variants, on a test catalogue (tests/base/data) whose
// variants carry made-up texts: brand.platform.language, brand.platform,
// brand.language, brand, platform.language, platform, language, then the default.
#include <gtest/gtest.h>

#include <span>
#include <string>
#include <vector>

#include "base/catalogue/message_catalogue.h"

namespace km_test {
std::span<const unsigned char> TestMessageCatalogueBlob();
}

namespace {

struct Case {
    const char* name;
    const wchar_t* language;
    const wchar_t* platform;
    const wchar_t* brand;
    // Each expected text names the variant it comes from, which shows which variant won for that
    // id.
    std::vector<std::wstring> texts;  // ids 0..5
};

// d5 holds literal quotes and a backslash-n pair, and only ZVR.macosx.de overrides it.
const std::wstring d0 = L"default zero", d1 = L"default one", d2 = L"default two", d3 = L"default three",
                   d4 = L"default four", d5 = L"default \"five\"\\n";

// With de, macosx and ZVR, id 3 comes from macosx.de, because none of ZVR.macosx.de, ZVR.macosx,
// ZVR.de or ZVR has a text for it, while id 5 comes from ZVR.macosx.de, the only variant with a
// text for it.
const Case kCases[] = {
    {"NoSelection", L"", L"", L"", {d0, d1, d2, d3, d4, d5}},
    {"Language", L"de", L"", L"", {L"de 0", L"de 1", L"de 2", L"de 3", L"de 4", d5}},
    // Names compare case-insensitively and the first equal one wins: "de" before "DE".
    {"LanguageInUpperCase", L"DE", L"", L"", {L"de 0", L"de 1", L"de 2", L"de 3", L"de 4", d5}},
    {"PlatformLanguage", L"De", L"macosx", L"", {L"de 0", L"de 1", L"de 2", L"macosx.de 3", L"macosx 4", d5}},
    {"BrandLanguage", L"de", L"", L"ZVR", {L"de 0", L"ZVR.de 1", L"ZVR 2", L"de 3", L"de 4", d5}},
    {"BrandPlatformLanguage", L"de", L"macosx", L"ZVR", {L"ZVR.macosx 0", L"ZVR.de 1", L"ZVR 2", L"macosx.de 3", L"macosx 4", L"ZVR.macosx.de 5"}},
    {"BrandPlatform", L"", L"macosx", L"ZVR", {L"ZVR.macosx 0", L"ZVR 1", L"ZVR 2", L"macosx 3", L"macosx 4", d5}},
    {"BrandPlatformInOtherCase", L"", L"MACOSX", L"zvr", {L"ZVR.macosx 0", L"ZVR 1", L"ZVR 2", L"macosx 3", L"macosx 4", d5}},
    {"Utf8Text", L"fr", L"", L"", {L"fr z\u00e9ro", d1, d2, d3, d4, d5}},  // UTF-8 texts come out as wide text
    {"NothingMatches", L"it", L"linux", L"Other", {d0, d1, d2, d3, d4, d5}},     // nothing matches
    {"NoSuffixMatch", L"de.", L"", L"", {d0, d1, d2, d3, d4, d5}},              // no partial or prefix matches
    {"NoPrefixMatch", L"d", L"", L"", {d0, d1, d2, d3, d4, d5}},
};

class CatalogueSelection : public ::testing::TestWithParam<Case> {};

TEST_P(CatalogueSelection, TakesTheMostSpecificVariantWithATextElseTheDefault)
{
    const Case& c = GetParam();
    km::MessageCatalogue catalogue;
    // Each case loads the test catalogue afresh with its own selection.
    ASSERT_EQ(catalogue.Load(km_test::TestMessageCatalogueBlob(), c.language, c.platform, c.brand),
              km::CatalogueError::None);
    ASSERT_EQ(catalogue.Count(), 6);
    // The returned wide C string is compared with the std::wstring by content.
    for (int id = 0; id < 6; ++id)
        EXPECT_EQ(catalogue.GetRawMsg(id), c.texts[id]) << "message " << id;
    // The ids just past either end give the empty text.
    EXPECT_STREQ(catalogue.GetRawMsg(6), L"");
    EXPECT_STREQ(catalogue.GetRawMsg(-1), L"");
}

// The last argument names each instance after Case::name.
INSTANTIATE_TEST_SUITE_P(Selections, CatalogueSelection, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<Case>& info) { return std::string(info.param.name); });

TEST(CatalogueSelectionOrder, ListsMatchingVariantsMostSpecificFirst)
{
    const std::vector<std::wstring> names = {L"de", L"ZVR.macosx.de", L"macosx", L"ZVR", L"macosx.de",
                                             L"ZVR.de", L"ZVR.macosx", L"DE"};
    // Indices count from 1, as block k holds names[k - 1]: 2 ZVR.macosx.de, 7 ZVR.macosx, 6
    // ZVR.de, 4 ZVR, 5 macosx.de, 3 macosx, 1 de; "DE" at 8 is left out because "de" already
    // matched.
    EXPECT_EQ(km::SelectCatalogueVariants(names, L"de", L"macosx", L"ZVR"),
              (std::vector<size_t>{2, 7, 6, 4, 5, 3, 1}));
    // An empty selection picks no variant.
    EXPECT_EQ(km::SelectCatalogueVariants(names, L"", L"", L""), std::vector<size_t>{});
    // "De" matches only the first of the two equal names.
    EXPECT_EQ(km::SelectCatalogueVariants(names, L"De", L"", L""), std::vector<size_t>{1});
}

TEST(CatalogueReload, ReplacesTheWholeContent)
{
    km::MessageCatalogue catalogue;
    ASSERT_EQ(catalogue.Load(km_test::TestMessageCatalogueBlob(), L"de", L"", L""), km::CatalogueError::None);
    ASSERT_EQ(catalogue.Load(km_test::TestMessageCatalogueBlob(), L"", L"", L""), km::CatalogueError::None);
    // After the reload with no selection, id 0 is the default again, so nothing from the de load
    // remains.
    EXPECT_EQ(catalogue.GetRawMsg(0), d0);
    // TakeTexts hands over all six texts and leaves the catalogue empty.
    std::vector<std::wstring> texts = catalogue.TakeTexts();
    EXPECT_EQ(texts.size(), 6u);
    EXPECT_EQ(catalogue.Count(), 0);
}

}  // namespace
