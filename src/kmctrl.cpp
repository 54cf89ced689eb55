// libkmctrl.so has no code of its own: it is the subsystems' static libraries linked
// whole, with the plug-in's entry points (src/plugin) as its only exports.
