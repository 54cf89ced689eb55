// Built-in images as GDK-Pixbuf buffers: a checked GdkPixdata stream (toolkit/pixdata.h)
// copied into a new pixbuf. GDK-Pixbuf needs no display, so any thread may call this.
#pragma once

#include <gdk-pixbuf/gdk-pixbuf.h>

#include <span>

namespace Toolkit {

// A new pixbuf (one reference for the caller) holding a copy of the stream's pixels;
// null when the stream is refused or the buffer cannot be allocated.
GdkPixbuf* createPixbufFromPixdata(std::span<const unsigned char> stream);

}  // namespace Toolkit
