/*
 * Builds, on first use, a single table from id to pixdata blob out of the built-in image list.
 */
#include "toolkit/resource_manager.h"

#include "toolkit/builtin_images.h"

namespace Toolkit {

ResourceManager& ResourceManager::instance()
{
    static ResourceManager res;
    return res;
}

ResourceManager::ResourceManager()
{
    // emplace keeps the first blob when two built-in images share an id.
    for (const BuiltinImage& image : builtinImages())
        m_resources.emplace(image.id, ResourceBlob{image.pixdata, image.size});
}

}  // namespace Toolkit
