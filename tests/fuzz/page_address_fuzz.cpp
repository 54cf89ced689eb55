// libFuzzer target: arbitrary bytes as the page's address (decoded as the browser's UTF-8
// answer is) and as embed parameter text through the instance's converters. A host
// without a port, an empty answer and replacement characters are fine; a fault, leak or
// overread is not.
#include <cstddef>
#include <cstdint>
#include <string>

#include "plugin/document_address.h"
#include "plugin/text_converters.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    const std::wstring address = utf8char2wstring(bytes.c_str());
    const DocumentAddress split = SplitDocumentAddress(address);
    const std::wstring strict = char2wstring(bytes.c_str());
    const std::string back = wchar2string(strict.c_str()) + wchar2utf8string(address.c_str());
    return split.port > 65535 || back.size() == SIZE_MAX ? 1 : 0;
}
