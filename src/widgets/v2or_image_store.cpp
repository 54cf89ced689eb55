/*
 * Caches decoded built-in images in two maps keyed by id, one for colour and one for greyed
 * copies. The destructor deletes every image in both.
 */
#include "widgets/v2or_image_store.h"

#include "widgets/png_image.h"

V2ORImageStore::~V2ORImageStore()
{
    for (auto& entry : m_colorImages)
        delete entry.second;
    for (auto& entry : m_grayImages)
        delete entry.second;
}

CPngImage* V2ORImageStore::GetPngFromRes(unsigned id, bool grey)
{
    if (id == 0)
        return nullptr;
    std::map<unsigned, CPngImage*>& images = grey ? m_grayImages : m_colorImages;
    auto found = images.find(id);
    if (found != images.end())
        return found->second;
    auto* image = new CPngImage(id);
    // The grey copy is greyed once, when it is decoded, so later grey requests share it; the
    // colour map never holds greyed images.
    if (grey)
        image->MakeGrayScale();
    images[id] = image;
    return image;
}
