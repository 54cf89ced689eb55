#include "platform/text/code_page_descriptors.h"

#include <cstdlib>

#include "platform/text/code_page.h"
#include "platform/errors/km_assert.h"
#include "platform/kernel/tsd_object.h"

namespace {

constexpr const char* kWideName = "UCS-4LE";
constexpr int kSlotCount = 2 * kCodePageCount;

// Per thread an array of kSlotCount descriptors: slot 2 * row converts to the code page
// of that row, slot 2 * row + 1 from it.
class TSDDescriptorCache : public TSDObject {
public:
    ~TSDDescriptorCache() override
    {
        // The base cannot hand the calling thread's array back once this part is gone.
        Ptrs* ptrs = getPtrs();
        destructObject(ptrs->object);
        ptrs->object = nullptr;
    }

    iconv_t* descriptors()
    {
        Ptrs* ptrs = getPtrs();
        if (!ptrs->object) {
            auto* slots = static_cast<iconv_t*>(std::malloc(kSlotCount * sizeof(iconv_t)));
            KM_ASSERT(slots != NULL);
            for (int i = 0; i < kSlotCount; ++i)
                slots[i] = kDescriptorNotOpen;
            ptrs->object = slots;
        }
        return static_cast<iconv_t*>(ptrs->object);
    }

protected:
    void destructObject(void* object) override
    {
        auto* slots = static_cast<iconv_t*>(object);
        if (!slots)
            return;
        for (int i = 0; i < kSlotCount; ++i) {
            if (slots[i] != kDescriptorNotOpen)
                iconv_close(slots[i]);
        }
        std::free(slots);
    }
};

TSDDescriptorCache& DescriptorCache()
{
    // Made on first use, so conversions from other files' static initialisers work, and
    // never destroyed: a detached thread may end, and hand its descriptors back through
    // the cache, while the process runs its exit handlers.
    static TSDDescriptorCache* const cache = new TSDDescriptorCache;
    return *cache;
}

}  // namespace

iconv_t ThreadConversionDescriptor(int row, ConversionDirection direction)
{
    if (row < 0 || row >= kCodePageCount)
        return kDescriptorNotOpen;
    const bool toWide = direction == ConversionDirection::ToWide;
    iconv_t& slot = DescriptorCache().descriptors()[2 * row + (toWide ? 1 : 0)];
    if (slot == kDescriptorNotOpen) {
        const char* name = kCodePageTable[row].iconvName;
        slot = toWide ? iconv_open(kWideName, name) : iconv_open(name, kWideName);
    }
    return slot;
}
