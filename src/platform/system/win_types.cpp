// Compiles the types header on its own, so it stays self-contained.
#include "platform/system/win_types.h"
