// The platform base of the process: started once, by the first NP_Initialize, with the
// registry file's paths, and shut down when the library is unloaded (or the process
// ends). A refused initialisation leaves it running.
#pragma once

// Starts the platform base unless it runs already. Browser's main thread.
void StartPlatformBaseOnce();
// How many times it was started in this process (0 or 1).
int PlatformBaseStarts();
