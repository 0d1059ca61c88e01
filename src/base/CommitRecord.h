#pragma once
// The record of a group commit in progress (NAME.tarvo-commit beside the files), so a run
// killed between the renames of a group is finished or rolled back by the next run that takes
// the export's lock: the folder then holds the earlier export or the killed run's, whole.
//
// The record is written and flushed after every temporary of the group is complete and every
// backup link is made, and before the first rename; it is removed last. It says "forward"
// while the renames run (recovery renames the temporaries still there and removes the
// backups) and "back" once a failed rename started putting the backups back (recovery
// finishes that). A record cut short was never acted on: recovery removes it alone.
#include <string>
#include <vector>

struct TCommitEntry {
    std::string Final;     // the target's name
    std::string Temporary; // the complete new file, renamed over Final
    std::string Backup;    // a hard link to Final's earlier file; empty when none was made
    bool Existed = true;   // Final existed before the commit
};

// The record of a commit whose main file (the one renamed last) is path: its name without the
// extension, then ".tarvo-commit".
std::string CommitRecordPath(const std::string& path);

// Writes the record (forward) and, when synced, flushes it and its folder. Throws TVorError
// ("Cannot write the commit record PATH: REASON") when it cannot; nothing is left then.
void WriteCommitRecord(const std::string& record, const std::vector<TCommitEntry>& entries,
                       bool synced);
// Turns the record to "back" (flushed when synced); false when it cannot be changed.
bool MarkCommitRollingBack(const std::string& record, bool synced);

// Finishes (forward) or rolls back (back) the commit recorded at record, then removes the
// record. False when there is no record. Throws TVorError naming the record and the file that
// cannot be put in place when the commit cannot be completed; the record then stays.
bool RecoverCommit(const std::string& record);

// The temporaries and backups a record lists (none for a record cut short or unreadable):
// they are the only copies of an export's files and are never removed as leftovers while the
// record lives.
std::vector<std::string> FilesOfCommitRecord(const std::string& record);

// True when name (a file name without folder) is a commit record's.
bool IsCommitRecordName(const std::string& name);
