// libFuzzer target: arbitrary bytes as a registry file, decoded as UTF-8 the way the
// loader reads a file, through the bare XML reader and through the registry loader.
// Refusal is fine; a fault, leak or overread is not, and a loaded tree must read back
// from its own written text unchanged.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "platform/registry/reg_loader.h"
#include "platform/registry/reg_tree.h"
#include "platform/registry/reg_xml_writer.h"
#include "platform/text/str_encode.h"

namespace {

class IgnoringHandler : public XMLDocHandler {
public:
    void startElement(const wchar_t*, const CMapStrStr&) override {}
    void endElement(const wchar_t*) override {}
    void startDocument() override {}
    void endDocument() override {}
    void text(const wchar_t*) override {}
};

std::unique_ptr<RegKey> Load(const std::wstring& text)
{
    RegLoader loader(L"", L"");
    try {
        return std::unique_ptr<RegKey>(loader.loadText(text.data(), text.size()));
    } catch (const XMLException&) {
        return nullptr;
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::vector<wchar_t> decoded(size + 1);
    size_t length = 0;
    StrDecodeUTF8(reinterpret_cast<const char*>(data), size, decoded.data(), decoded.size(), &length);
    const std::wstring text(decoded.data(), length);

    IgnoringHandler handler;
    try {
        XMLParser(&handler).parse(text.data(), text.size());
    } catch (const XMLException&) {
    }

    std::unique_ptr<RegKey> root = Load(text);
    if (!root)
        return 0;
    std::wstring once;
    RegWriteXml(root.get(), once);
    std::unique_ptr<RegKey> again = Load(once);
    if (!again)
        std::abort();
    std::wstring twice;
    RegWriteXml(again.get(), twice);
    if (twice != once)
        std::abort();
    return 0;
}
