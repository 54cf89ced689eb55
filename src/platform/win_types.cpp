// Compiles the types header on its own, so it stays self-contained.
#include "platform/win_types.h"
