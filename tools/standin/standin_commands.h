// The stand-in's user at the toolbar: commands on standard input, one a line, run on
// the GUI thread by the GLib loop.
//   syncclip 0|1           clears or ticks clipboard synchronisation
//   zoom N                 the picture at N percent (20 to 200; auto zoom off)
//   autozoom 0|1           auto zoom (the picture fitted to the canvas) off or on
//   fullscreen 0|1         the toolbar's full-screen button released or pushed
//   failalloc N            the next N screen images (0 to 9) cannot be allocated (a
//                          test's out-of-memory)
//   blur                   the plug-in loses the keyboard focus
//   layout                 prints the canvas's layout (see StandinController::PrintLayout)
//   speed auto|fast|slow   the network speed
//   quality N              the colour quality (0 automatic, 1 low, 2 high, 3 medium,
//                          4 dial-up; another number only stores its cookie)
//   resolution W H BITS MODE
//                          asks the host for a screen (MODE 0 stores the size, 1 the
//                          depth, 2 nothing)
//   whiteboard | laser     toggles the whiteboard or the laser pointer
//   ctrlaltdel             Ctrl-Alt-Del on the host
//   chat TEXT              a chat line (the rest of the line)
//   onthefly ID 0|1        clears or ticks the host's on-the-fly item
//   magnifier 0|1          the thin magnifier off or on
//   answer ID VALUE        presses the button of value VALUE in the host's message
//                          box ID (numbers as the host sent them, decimal)
//   postpone               keeps the session that the host warned is idle
//   quit                   ends the stand-in
// Each command is echoed as "STANDIN command <line>"; a line that is not a command
// goes to standard error. The end of the input ends nothing.
#pragma once

#include <glib.h>

#include <string>

class StandinController;

class StandinCommands {
public:
    StandinCommands(StandinController& controller, GMainLoop* loop);
    ~StandinCommands();
    StandinCommands(const StandinCommands&) = delete;
    StandinCommands& operator=(const StandinCommands&) = delete;

private:
    static gboolean Readable(GIOChannel* channel, GIOCondition condition, gpointer self);
    // False for a line that is not a command.
    bool Run(const std::string& line);

    StandinController& m_controller;
    GMainLoop* m_pLoop;
    GIOChannel* m_pInput = nullptr;
    guint m_watch = 0;
};
