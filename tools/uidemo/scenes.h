// The scenes of the test bed, one a subcommand. A scene builds its windows under the
// host's container, prints what a test needs to find them (UIDEMO ELEMENT lines) and
// may add commands of its own to the host.
#pragma once

#include <span>

namespace uidemo {

class UiDemoHost;

struct Scene {
    const char* name;
    const char* description;
    int width, height;  // of the host's container
    // Builds the scene; false (after a message on stderr) when it cannot.
    bool (*build)(UiDemoHost& host);
};

std::span<const Scene> Scenes();

// The scenes' builders, one file each.
bool BuildDrawScene(UiDemoHost& host);
bool BuildYesNoScene(UiDemoHost& host);
bool BuildWindowsScene(UiDemoHost& host);
bool BuildLabelsScene(UiDemoHost& host);
bool BuildButtonsScene(UiDemoHost& host);
bool BuildListsScene(UiDemoHost& host);
bool BuildToolbarScene(UiDemoHost& host);
bool BuildNubbinScene(UiDemoHost& host);
bool BuildHandlerScene(UiDemoHost& host);
bool BuildNotifyScene(UiDemoHost& host);
bool BuildDialogScene(UiDemoHost& host);

}  // namespace uidemo
