// The remote-control instance's scriptable object: the 47 page parameter names as
// properties (only "SessionID" answers a read, as UTF-8; every write is accepted and
// changes nothing) and the method "pmethod1", which answers null. Once its instance is
// gone every function answers false.
#pragma once

#include "plugin/npapi/npapi_types.h"

NPClass* RemoteControlObjectClass();
