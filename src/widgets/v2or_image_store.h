// V2ORImageStore, the images of one UI context: each built-in image is decoded once per
// (id, grey) pair and shared by every V2ORImage of the context. The store owns them all.
#pragma once

#include <map>

class CPngImage;

class V2ORImageStore {
public:
    V2ORImageStore() = default;
    ~V2ORImageStore();
    V2ORImageStore(const V2ORImageStore&) = delete;
    V2ORImageStore& operator=(const V2ORImageStore&) = delete;

    // Null for id 0; else the stored image of that id, decoded (and for grey, greyed) on
    // the first request. An id without a picture is stored too, as an empty image.
    CPngImage* GetPngFromRes(unsigned id, bool grey);

private:
    std::map<unsigned, CPngImage*> m_colorImages;
    std::map<unsigned, CPngImage*> m_grayImages;
};
