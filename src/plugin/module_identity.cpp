/*
 * Defines the strings the module hands the browser. Of the five described MIME types, only the
 * remote-control and version ones build an instance, and kPluginVersion matches the number ending
 * kPluginName.
 */
#include "plugin/module_identity.h"

const char kMimeDescription[] =
    "application/x-vornhex-kmperfview::Performance Viewer;"
    "application/x-vornhex-kmfiletransfer::File Transfer;"
    "application/x-vornhex-kmremotecontrol::Remote Control;"
    "application/x-vornhex-kmchat::Chat;"
    "application/x-vornhex-kmversion::Version;";

const char kPluginName[] = "Zelvaro, Inc. Remote Access Components 1.0.0.387";

const char kRemoteControlMimeType[] = "application/x-vornhex-kmremotecontrol";
const char kVersionMimeType[] = "application/x-vornhex-kmversion";

const wchar_t kPluginVersion[] = L"1.0.0.387";
