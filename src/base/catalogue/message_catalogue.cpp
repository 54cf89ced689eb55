/*
 * Loads a message catalogue from a blob made of a 4-byte little-endian size and an LZF stream that
 * must unpack to exactly that many bytes. The unpacked layout holds a variant count, that many
 * NUL-terminated UTF-8 variant names, then a default block 0 followed by one block per variant.
 * Each block is a zero word, a message count equal to block 0's, and one NUL-terminated text per
 * message id. Load unpacks and parses the layout, picks the variant blocks that match brand,
 * platform and language, and gives each id the first non-empty text among them, falling back to
 * the default. On error it logs the reason and leaves the catalogue empty.
 */
#include "base/catalogue/message_catalogue.h"

#include <climits>
#include <cstring>

#include <lzf.h>

#include "base/utf8_text.h"
#include "platform/system/winlog.h"

namespace km {

namespace {

// The most an LZF stream can unpack to per byte: a back reference of three bytes
// copies at most 264 (7 + 255 + 2) bytes, and a literal run gives one byte per byte.
constexpr size_t kLzfMaxExpansion = 88;

// Little-endian: the bytes 01 00 00 00 give 1.
uint32_t LoadU32(const unsigned char* p)
{
    return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 | static_cast<uint32_t>(p[2]) << 16 |
           static_cast<uint32_t>(p[3]) << 24;
}

// A cursor over the layout that refuses to step past its end.
class LayoutReader {
public:
    explicit LayoutReader(std::span<const unsigned char> data) : data_(data) {}

    // pos_ only ever advances by amounts already checked against Remaining, so it never passes the
    // end and this subtraction cannot wrap.
    size_t Remaining() const { return data_.size() - pos_; }

    bool ReadU32(uint32_t& value)
    {
        if (Remaining() < 4)
            return false;
        value = LoadU32(data_.data() + pos_);
        pos_ += 4;
        return true;
    }

    bool ReadText(std::string_view& text)
    {
        // The text must end with a NUL inside the data; that NUL is consumed but is not part of
        // the returned text.
        const void* nul = std::memchr(data_.data() + pos_, 0, Remaining());
        if (!nul)
            return false;
        const auto* begin = reinterpret_cast<const char*>(data_.data() + pos_);
        text = std::string_view(begin, static_cast<const char*>(nul) - begin);
        pos_ += text.size() + 1;
        return true;
    }

private:
    std::span<const unsigned char> data_;
    size_t pos_ = 0;
};

bool EqualsIgnoringAsciiCase(std::wstring_view a, std::wstring_view b)
{
    if (a.size() != b.size())
        return false;
    // Only A to Z are folded, so every other character must match exactly.
    auto fold = [](wchar_t c) { return c >= L'A' && c <= L'Z' ? static_cast<wchar_t>(c - L'A' + L'a') : c; };
    for (size_t i = 0; i < a.size(); ++i)
        if (fold(a[i]) != fold(b[i]))
            return false;
    return true;
}

}  // namespace

const char* CatalogueErrorText(CatalogueError error)
{
    switch (error) {
    case CatalogueError::None: return "no error";
    case CatalogueError::BlobTooShort: return "message catalogue blob too short";
    case CatalogueError::SizeOutOfRange: return "message catalogue size out of range";
    case CatalogueError::DecompressFailed: return "message catalogue does not decompress";
    case CatalogueError::SizeMismatch: return "message catalogue shorter than its stored size";
    case CatalogueError::Truncated: return "message catalogue truncated";
    case CatalogueError::BadBlockHeader: return "message catalogue block header invalid";
    case CatalogueError::TrailingData: return "message catalogue has data after its last block";
    }
    return "unknown message catalogue error";
}

CatalogueError UnpackCatalogueBlob(std::span<const unsigned char> blob, std::vector<unsigned char>& layout)
{
    layout.clear();
    if (blob.size() < 4)
        return CatalogueError::BlobTooShort;
    const uint32_t size = LoadU32(blob.data());
    if (size == 0 || size > kMaxCatalogueSize)
        return CatalogueError::SizeOutOfRange;
    const auto stream = blob.subspan(4);
    // lzf_decompress takes unsigned int lengths, so a larger stream could not be passed whole.
    if (stream.empty() || stream.size() > UINT_MAX)
        return CatalogueError::DecompressFailed;
    // The stream cannot produce more than its own bound: a header declaring more is
    // refused before any memory is set aside for it.
    if (static_cast<uint64_t>(size) > kLzfMaxExpansion * static_cast<uint64_t>(stream.size()))
        return CatalogueError::SizeMismatch;

    std::vector<unsigned char> out(size);
    // lzf_decompress returns 0 on failure, including when the output would not fit in out.
    const unsigned int written = lzf_decompress(stream.data(), static_cast<unsigned int>(stream.size()), out.data(),
                                                static_cast<unsigned int>(out.size()));
    if (written == 0)
        return CatalogueError::DecompressFailed;
    // A stream that unpacks to fewer bytes than declared is refused, so a returned layout always
    // holds exactly size bytes.
    if (written != size)
        return CatalogueError::SizeMismatch;
    layout = std::move(out);
    return CatalogueError::None;
}

CatalogueError ParseCatalogue(std::span<const unsigned char> layout, CatalogueContent& content)
{
    // content is emptied first so that it is empty on every failure path; parsed is moved in only
    // after all checks pass.
    content = {};
    LayoutReader reader(layout);
    uint32_t variantCount = 0;
    if (!reader.ReadU32(variantCount) || variantCount > reader.Remaining())  // each name takes a byte at least
        return CatalogueError::Truncated;

    CatalogueContent parsed;
    parsed.variantNames.reserve(variantCount);
    for (uint32_t i = 0; i < variantCount; ++i) {
        std::string_view name;
        if (!reader.ReadText(name))
            return CatalogueError::Truncated;
        parsed.variantNames.push_back(DecodeUtf8(name));
    }

    uint32_t messageCount = 0;
    // Block 0 is the default and blocks 1..variantCount belong to variantNames in order, so the
    // loop runs variantCount + 1 times.
    for (uint32_t block = 0; block <= variantCount; ++block) {
        uint32_t reserved = 0, count = 0;
        if (!reader.ReadU32(reserved) || !reader.ReadU32(count))
            return CatalogueError::Truncated;
        if (block == 0) {
            messageCount = count;
            // Every remaining block needs 8 header bytes and a NUL per text; checking it
            // here bounds what a forged count can make us allocate.
            const uint64_t needed =
                static_cast<uint64_t>(count) + static_cast<uint64_t>(variantCount) * (8 + static_cast<uint64_t>(count));
            if (count > reader.Remaining() || needed > reader.Remaining())
                return CatalogueError::Truncated;
        }
        // Each block holds exactly messageCount texts, so Load can index any chosen block by any
        // id.
        if (reserved != 0 || count != messageCount)
            return CatalogueError::BadBlockHeader;

        std::vector<std::wstring> texts(messageCount);
        for (uint32_t id = 0; id < messageCount; ++id) {
            std::string_view text;
            if (!reader.ReadText(text))
                return CatalogueError::Truncated;
            // An empty text stays an empty wstring, which Load treats as absent from that block.
            if (!text.empty())
                texts[id] = DecodeUtf8(text);
        }
        parsed.blocks.push_back(std::move(texts));
    }
    if (reader.Remaining() != 0)
        return CatalogueError::TrailingData;
    // Message ids are ints in GetRawMsg, so a count above INT_MAX is refused.
    if (messageCount > static_cast<uint32_t>(INT_MAX))
        return CatalogueError::Truncated;
    content = std::move(parsed);
    return CatalogueError::None;
}

std::vector<size_t> SelectCatalogueVariants(const std::vector<std::wstring>& variantNames,
                                            std::wstring_view language, std::wstring_view platform,
                                            std::wstring_view brand)
{
    auto join = [](std::initializer_list<std::wstring_view> parts) {
        std::wstring name;
        for (std::wstring_view part : parts) {
            if (!name.empty())
                name += L'.';
            name += part;
        }
        return name;
    };
    // Candidates are built most specific first and only from non-empty parts; with brand "b",
    // platform "p" and language "en" the order is b.p.en, b.p, b.en, b, p.en, p, en.
    std::vector<std::wstring> candidates;
    const bool b = !brand.empty(), p = !platform.empty(), l = !language.empty();
    if (b && p && l)
        candidates.push_back(join({brand, platform, language}));
    if (b && p)
        candidates.push_back(join({brand, platform}));
    if (b && l)
        candidates.push_back(join({brand, language}));
    if (b)
        candidates.push_back(join({brand}));
    if (p && l)
        candidates.push_back(join({platform, language}));
    if (p)
        candidates.push_back(join({platform}));
    if (l)
        candidates.push_back(join({language}));

    std::vector<size_t> blocks;
    for (const std::wstring& candidate : candidates) {
        for (size_t i = 0; i < variantNames.size(); ++i) {
            if (EqualsIgnoringAsciiCase(candidate, variantNames[i])) {
                // The block index is the name's position plus one, because block 0 is the default;
                // only the first name that matches a candidate is used.
                blocks.push_back(i + 1);
                break;
            }
        }
    }
    return blocks;
}

CatalogueError MessageCatalogue::Load(std::span<const unsigned char> blob, std::wstring_view language,
                                      std::wstring_view platform, std::wstring_view brand)
{
    // Clearing first leaves texts_ and variantNames_ empty when unpacking or parsing fails.
    Clear();
    std::vector<unsigned char> layout;
    CatalogueError error = UnpackCatalogueBlob(blob, layout);
    CatalogueContent content;
    if (error == CatalogueError::None)
        error = ParseCatalogue(layout, content);
    if (error != CatalogueError::None) {
        const std::wstring reason = DecodeUtf8(CatalogueErrorText(error));
        winlog(WINLOG_ERROR, L"MsgMap", L"Cannot load the message catalogue (%ls); every message is empty",
               reason.c_str());
        return error;
    }

    const std::vector<size_t> chosen = SelectCatalogueVariants(content.variantNames, language, platform, brand);
    // Block 0 always exists after a successful parse, because the parse loop reads it before any
    // variant block.
    texts_ = std::move(content.blocks[0]);
    for (size_t id = 0; id < texts_.size(); ++id) {
        for (size_t block : chosen) {
            // For each id the chosen blocks are tried in priority order; the first non-empty text
            // wins, and otherwise the default text stays, even when it is empty.
            if (!content.blocks[block][id].empty()) {
                texts_[id] = std::move(content.blocks[block][id]);
                break;
            }
        }
    }
    variantNames_ = std::move(content.variantNames);
    return CatalogueError::None;
}

void MessageCatalogue::Clear()
{
    texts_.clear();
    variantNames_.clear();
}

const wchar_t* MessageCatalogue::GetRawMsg(int id) const
{
    // An out-of-range id gives a static empty text instead of failing; the pointer returned for a
    // valid id stays usable only until texts_ changes.
    if (id < 0 || id >= Count())
        return L"";
    return texts_[static_cast<size_t>(id)].c_str();
}

std::vector<std::wstring> MessageCatalogue::TakeTexts()
{
    // The texts are moved out and the catalogue is cleared, so later lookups find nothing.
    std::vector<std::wstring> texts = std::move(texts_);
    Clear();
    return texts;
}

}  // namespace km
