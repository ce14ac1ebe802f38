// A SQLite VFS over the system's default one that makes one of its calls
// fail, so that tests see what the record manager does when the storage
// engine reports a busy file, an I/O error, a full disk or a damaged page.
// Installed as the default VFS, it sits under every database the record
// manager opens.
#pragma once

namespace recman_test {

enum class Fault {
    Busy,      // a lock (of the file or of its shared memory) is held elsewhere
    IoError,   // a read, write, sync, truncate or size query fails
    DiskFull,  // a write finds no room, as does every write after it
    Damaged,   // a read of the database gives a page of garbage
};

const char* fault_name(Fault fault);

// Registers the VFS as the default one (once).
void install_fault_vfs();

// From now on, the `nth` call of the fault's kind fails (the first is 1).
void arm_fault(Fault fault, int nth);
// No call fails any more.
void disarm_fault();
// Calls of the armed fault's kind since it was armed.
int fault_calls();
// Whether the armed fault has made a call fail.
bool fault_fired();

}  // namespace recman_test
