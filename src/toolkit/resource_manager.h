// Toolkit::ResourceManager, the table from image id to built-in image. Every picture
// of the user interface is built in and named by its id; callers pass ids, never file
// names. Lookups run on the GUI thread (the table is not locked).
#pragma once

#include <cstddef>
#include <map>
#include <span>

namespace Toolkit {

// One image's GdkPixdata stream; empty (null data) for an id without an image.
struct ResourceBlob {
    const unsigned char* data = nullptr;
    size_t size = 0;

    explicit operator bool() const { return data != nullptr; }
    std::span<const unsigned char> bytes() const { return {data, size}; }
};

class ResourceManager {
public:
    // The single instance, built on first use with every built-in image.
    static ResourceManager& instance();

    ResourceManager();

    // The image of id. An id without an image yields an empty blob and is recorded
    // with one, so the table grows by one entry per distinct unknown id.
    ResourceBlob operator[](int id) { return m_resources[id]; }
    // Entries in the table (images and the unknown ids looked up so far).
    size_t size() const { return m_resources.size(); }
    const std::map<int, ResourceBlob>& entries() const { return m_resources; }
    // Puts a blob under an id (an empty blob for "no image"): for tests of the decoders.
    void setForTesting(int id, ResourceBlob blob) { m_resources[id] = blob; }

private:
    std::map<int, ResourceBlob> m_resources;
};

}  // namespace Toolkit
