// Whether the calling thread is the GUI thread (the browser's main thread, recorded by
// the toolkit at start-up). Work on it must never wait long: the browser would freeze.
#pragma once

bool IsGuiThread();
