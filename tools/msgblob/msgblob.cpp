// msgblob: builds the message catalogue blob from its data files at build time.
//
//   msgblob --messages FILE --variants FILE --output FILE.cpp --function NS::NAME [--raw FILE]
//
// The messages file holds "ID<TAB>TEXT" lines (ids 0..N-1 in order), the variants
// file "NAME" lines (in blob order) and optional "NAME<TAB>ID<TAB>TEXT" lines; TEXT is
// in C string-literal notation (\" \\ \n). Lines that are empty or begin with '#'
// are comments. The blob is a 32-bit little-endian uncompressed size followed by the
// LZF stream of: V, the V NUL-terminated names, then V + 1 blocks (default first),
// each a reserved 0, the count N and N NUL-terminated UTF-8 texts (empty = none).
// The output is a C++ source defining `std::span<const unsigned char> NS::NAME()`.
#include <pthread.h>
#include <sys/mman.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <map>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include <lzf.h>

namespace {

struct Variant {
    std::string name;
    std::map<uint32_t, std::string> texts;
};

struct Catalogue {
    std::vector<std::string> defaults;
    std::vector<Variant> variants;
};

[[noreturn]] void Fail(const std::string& where, const std::string& what)
{
    throw std::runtime_error(where + ": " + what);
}

std::vector<std::string> ReadDataLines(const std::string& path, std::vector<int>& lineNumbers)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        Fail(path, "cannot open");
    std::vector<std::string> lines;
    std::string line;
    int number = 0;
    while (std::getline(in, line)) {
        ++number;
        if (line.empty() || line[0] == '#')
            continue;
        lines.push_back(line);
        lineNumbers.push_back(number);
    }
    return lines;
}

// The stored bytes of a text written in literal notation; any escape but \" \\ \n
// and any NUL is refused, so the data cannot drift from what the table says.
std::string DecodeLiteral(const std::string& literal, const std::string& where)
{
    std::string out;
    for (size_t i = 0; i < literal.size(); ++i) {
        char c = literal[i];
        if (c == '\0' || c == '\r')
            Fail(where, c ? "carriage return in text (CRLF line ends?)" : "NUL in text");
        if (c != '\\') {
            out += c;
            continue;
        }
        if (++i == literal.size())
            Fail(where, "text ends in a lone backslash");
        switch (literal[i]) {
        case '"': out += '"'; break;
        case '\\': out += '\\'; break;
        case 'n': out += '\n'; break;
        default: Fail(where, std::string("unknown escape \\") + literal[i]);
        }
    }
    return out;
}

uint32_t ParseId(const std::string& text, const std::string& where)
{
    if (text.empty() || text.size() > 9 || text.find_first_not_of("0123456789") != std::string::npos)
        Fail(where, "bad message id '" + text + "'");
    return static_cast<uint32_t>(std::stoul(text));
}

Catalogue ReadCatalogue(const std::string& messagesPath, const std::string& variantsPath)
{
    Catalogue catalogue;
    std::vector<int> numbers;
    auto lines = ReadDataLines(messagesPath, numbers);
    for (size_t i = 0; i < lines.size(); ++i) {
        std::string where = messagesPath + ":" + std::to_string(numbers[i]);
        size_t tab = lines[i].find('\t');
        if (tab == std::string::npos)
            Fail(where, "expected ID<TAB>TEXT");
        if (ParseId(lines[i].substr(0, tab), where) != catalogue.defaults.size())
            Fail(where, "ids must run 0, 1, 2... in order");
        catalogue.defaults.push_back(DecodeLiteral(lines[i].substr(tab + 1), where));
    }
    if (catalogue.defaults.empty())
        Fail(messagesPath, "no messages");

    numbers.clear();
    lines = ReadDataLines(variantsPath, numbers);
    for (size_t i = 0; i < lines.size(); ++i) {
        std::string where = variantsPath + ":" + std::to_string(numbers[i]);
        const std::string& line = lines[i];
        size_t tab = line.find('\t');
        std::string name = line.substr(0, tab);
        if (name.empty() || name.find_first_of(" \t\r") != std::string::npos)
            Fail(where, "bad variant name");
        Variant* variant = nullptr;
        for (Variant& v : catalogue.variants)
            if (v.name == name)
                variant = &v;
        if (tab == std::string::npos) {
            if (variant)
                Fail(where, "variant '" + name + "' declared twice");
            catalogue.variants.push_back({name, {}});
            continue;
        }
        if (!variant)
            Fail(where, "text for undeclared variant '" + name + "'");
        size_t tab2 = line.find('\t', tab + 1);
        if (tab2 == std::string::npos)
            Fail(where, "expected NAME<TAB>ID<TAB>TEXT");
        uint32_t id = ParseId(line.substr(tab + 1, tab2 - tab - 1), where);
        if (id >= catalogue.defaults.size())
            Fail(where, "message id beyond the default set");
        std::string text = DecodeLiteral(line.substr(tab2 + 1), where);
        if (text.empty())
            Fail(where, "empty variant text");
        if (!variant->texts.emplace(id, std::move(text)).second)
            Fail(where, "second text for the same id");
    }
    return catalogue;
}

void PutU32(std::vector<unsigned char>& out, uint32_t value)
{
    for (int shift = 0; shift < 32; shift += 8)
        out.push_back(static_cast<unsigned char>(value >> shift));
}

void PutText(std::vector<unsigned char>& out, const std::string& text)
{
    out.insert(out.end(), text.begin(), text.end());
    out.push_back(0);
}

std::vector<unsigned char> Layout(const Catalogue& catalogue)
{
    const auto count = static_cast<uint32_t>(catalogue.defaults.size());
    std::vector<unsigned char> out;
    PutU32(out, static_cast<uint32_t>(catalogue.variants.size()));
    for (const Variant& variant : catalogue.variants)
        PutText(out, variant.name);
    PutU32(out, 0);
    PutU32(out, count);
    for (const std::string& text : catalogue.defaults)
        PutText(out, text);
    for (const Variant& variant : catalogue.variants) {
        PutU32(out, 0);
        PutU32(out, count);
        for (uint32_t id = 0; id < count; ++id) {
            auto it = variant.texts.find(id);
            PutText(out, it == variant.texts.end() ? std::string() : it->second);
        }
    }
    return out;
}

struct CompressJob {
    const std::vector<unsigned char>* input;
    std::vector<unsigned char> output;
    unsigned int written = 0;
};

void* RunCompress(void* arg)
{
    auto* job = static_cast<CompressJob*>(arg);
    job->written = lzf_compress(job->input->data(), static_cast<unsigned int>(job->input->size()),
                                job->output.data(), static_cast<unsigned int>(job->output.size()));
    return nullptr;
}

// lzf_compress keeps its hash table on the stack without clearing it, so stale stack
// bytes can change which matches it finds. Running it on a fresh, zero-filled stack
// makes the output depend on the input alone, so two builds give the same blob.
std::vector<unsigned char> Compress(const std::vector<unsigned char>& input)
{
    if (input.size() > 0x7fffffffu)
        Fail("catalogue", "too large");
    CompressJob job{&input, std::vector<unsigned char>(input.size() + input.size() / 16 + 64), 0};

    const size_t stackSize = 8u << 20;
    void* stack = mmap(nullptr, stackSize, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (stack == MAP_FAILED)
        Fail("compress", "cannot map a stack");
    pthread_attr_t attr;
    pthread_attr_init(&attr);
    pthread_attr_setstack(&attr, stack, stackSize);
    pthread_t thread;
    int rc = pthread_create(&thread, &attr, RunCompress, &job);
    pthread_attr_destroy(&attr);
    if (rc == 0)
        pthread_join(thread, nullptr);
    munmap(stack, stackSize);
    if (rc != 0)
        Fail("compress", "cannot start the compressing thread");
    if (job.written == 0)
        Fail("compress", "lzf_compress failed");
    job.output.resize(job.written);
    return job.output;
}

std::vector<unsigned char> Blob(const std::vector<unsigned char>& layout)
{
    std::vector<unsigned char> blob;
    PutU32(blob, static_cast<uint32_t>(layout.size()));
    auto compressed = Compress(layout);
    blob.insert(blob.end(), compressed.begin(), compressed.end());
    return blob;
}

std::string Source(const std::vector<unsigned char>& blob, const std::string& qualifiedName)
{
    size_t split = qualifiedName.rfind("::");
    std::string ns = split == std::string::npos ? "" : qualifiedName.substr(0, split);
    std::string name = split == std::string::npos ? qualifiedName : qualifiedName.substr(split + 2);

    std::ostringstream out;
    out << "// Generated by msgblob from the message catalogue's data files; do not edit.\n"
           "#include <span>\n\n";
    if (!ns.empty())
        out << "namespace " << ns << " {\n\n";
    out << "namespace {\nconst unsigned char kBlob[" << blob.size() << "] = {";
    char hex[8];
    for (size_t i = 0; i < blob.size(); ++i) {
        std::snprintf(hex, sizeof hex, "0x%02x,", blob[i]);
        out << (i % 16 == 0 ? "\n    " : " ") << hex;
    }
    out << "\n};\n}  // namespace\n\n"
        << "std::span<const unsigned char> " << name << "()\n{\n    return kBlob;\n}\n";
    if (!ns.empty())
        out << "\n}  // namespace " << ns << "\n";
    return out.str();
}

void WriteFile(const std::string& path, const void* data, size_t size)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(static_cast<const char*>(data), static_cast<std::streamsize>(size));
    if (!out.flush())
        Fail(path, "cannot write");
}

}  // namespace

int main(int argc, char** argv)
{
    std::map<std::string, std::string> options;
    for (int i = 1; i + 1 < argc; i += 2)
        options[argv[i]] = argv[i + 1];
    for (const char* required : {"--messages", "--variants", "--output", "--function"}) {
        if (argc % 2 == 0 || !options.count(required)) {
            std::fprintf(stderr,
                         "usage: msgblob --messages FILE --variants FILE --output FILE.cpp "
                         "--function NS::NAME [--raw FILE]\n");
            return 2;
        }
    }
    try {
        auto blob = Blob(Layout(ReadCatalogue(options["--messages"], options["--variants"])));
        std::string source = Source(blob, options["--function"]);
        WriteFile(options["--output"], source.data(), source.size());
        if (options.count("--raw"))
            WriteFile(options["--raw"], blob.data(), blob.size());
    } catch (const std::exception& e) {
        std::fprintf(stderr, "msgblob: %s\n", e.what());
        std::remove(options["--output"].c_str());
        return 1;
    }
    return 0;
}
