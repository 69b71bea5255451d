// The permission bits the process's new files are denied.
#pragma once

// The umask, read without changing it; a few system calls, so worth
// keeping for a while.
unsigned int ProcessUmask();
