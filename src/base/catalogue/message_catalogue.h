// The message catalogue core: unpacks the catalogue blob, checks it, and keeps for
// each message id the text of the most specific variant that has one for the given
// language, platform and brand, else the default English text.
//
// Uncompressed layout (little-endian): V, V NUL-terminated variant names, then V + 1
// blocks (block 0 the defaults, block k the k-th name's texts), each a reserved 0,
// the count N and N NUL-terminated UTF-8 texts; an empty text means "none here".
#pragma once

#include <cstddef>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace km {

// Why a blob was refused. Everything but None leaves the catalogue empty.
enum class CatalogueError {
    None,
    BlobTooShort,      // no room for the size header
    SizeOutOfRange,    // stored size 0 or beyond kMaxCatalogueSize
    DecompressFailed,  // the LZF stream is broken or does not fit the stored size
    SizeMismatch,      // the stream unpacks to fewer bytes than the stored size
    Truncated,         // a count, name or text runs past the end of the data
    BadBlockHeader,    // reserved field not 0, or a variant block's count differs from block 0's
    TrailingData,      // bytes left after the last block
};

const char* CatalogueErrorText(CatalogueError error);

// Far above the real catalogue; bounds the allocation a corrupted header can ask for.
inline constexpr size_t kMaxCatalogueSize = 64u << 20;

struct CatalogueContent {
    std::vector<std::wstring> variantNames;
    // variantNames.size() + 1 blocks of the same number of texts; block 0 the defaults.
    std::vector<std::vector<std::wstring>> blocks;
};

// Splits off the size header and decompresses; the result must be exactly that size.
CatalogueError UnpackCatalogueBlob(std::span<const unsigned char> blob, std::vector<unsigned char>& layout);
// Parses the uncompressed layout with every count, name and text checked against its end.
CatalogueError ParseCatalogue(std::span<const unsigned char> layout, CatalogueContent& content);

class MessageCatalogue {
public:
    // Replaces the content with the blob's texts merged for the given selection (each
    // may be empty). On a broken blob the catalogue stays empty, the reason goes to
    // the emulation log as an error and is returned.
    CatalogueError Load(std::span<const unsigned char> blob, std::wstring_view language,
                        std::wstring_view platform, std::wstring_view brand);
    void Clear();

    int Count() const { return static_cast<int>(texts_.size()); }
    // The text of message id; the empty text (never null) for an id outside 0..Count()-1
    // or a message that no applicable block has. Valid until the next Load or Clear.
    const wchar_t* GetRawMsg(int id) const;
    // The variant names of the last loaded blob, in blob order.
    const std::vector<std::wstring>& VariantNames() const { return variantNames_; }
    // Hands the merged texts over (an absent message is empty); the catalogue is then empty.
    std::vector<std::wstring> TakeTexts();

private:
    std::vector<std::wstring> texts_;
    std::vector<std::wstring> variantNames_;
};

// The blocks to consult for a selection, most specific first, as indices into
// content.blocks (never 0, the default block); names compare ASCII case-insensitively
// and the first equal name wins. Candidates: brand.platform.language, brand.platform,
// brand.language, brand, platform.language, platform, language (only those whose
// parts are all non-empty).
std::vector<size_t> SelectCatalogueVariants(const std::vector<std::wstring>& variantNames,
                                            std::wstring_view language, std::wstring_view platform,
                                            std::wstring_view brand);

}  // namespace km
