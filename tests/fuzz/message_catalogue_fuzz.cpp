// libFuzzer target: arbitrary bytes as a catalogue blob and as an uncompressed
// catalogue layout. Refusal is fine; a fault, leak or overread is not.
#include <cstddef>
#include <cstdint>
#include <span>

#include "base/catalogue/message_catalogue.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::span<const unsigned char> bytes(data, size);

    km::MessageCatalogue catalogue;
    catalogue.Load(bytes, L"de", L"macosx", L"ZVR");
    size_t total = 0;
    for (int id = -1; id <= catalogue.Count(); ++id)
        for (const wchar_t* text = catalogue.GetRawMsg(id); *text; ++text)
            ++total;

    km::CatalogueContent content;
    if (km::ParseCatalogue(bytes, content) == km::CatalogueError::None)
        total += content.blocks.size();
    return total == SIZE_MAX ? 1 : 0;
}
