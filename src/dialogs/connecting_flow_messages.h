// The catalogue messages of the connecting flow's texts: for the tables that build its
// pages and for the page changes that set a text again.
#pragma once

enum ConnectingFlowMessage : int {
    kConnectingText = 236,
    kPleaseWaitText = 253,
    kReadyText = 489,
    kReadyNoteText = 123,
    kDisconnectedText = 216,
    kLostText = 284,
    kAboutToText = 422,
    kProceedText = 320,
    kRememberText = 181,
    kAutoCloseText = 22,
    kShowDetailsText = 332,
    kHideDetailsText = 176,
};
