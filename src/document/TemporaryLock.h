#pragma once

#include <functional>
#include <string>

// Telling a live writer's temporary files and folders from those a killed
// run left behind, without guessing by age: the writer keeps an advisory
// lock (flock) on each for as long as it lives, and the kernel drops it when
// the process ends, however it ends. A later run removes those whose lock it
// can take, and leaves those whose lock is held.
//
// The one moment a live temporary is not yet locked is between its making
// and its locking; a sweeper can take the lock there and remove it. The
// writer sees this once it holds the lock: its file or folder is no longer
// at its name, and it starts again with a new one.
namespace TemporaryLock
{
    // Locks `fd`, the temporary just made at `path` (waiting while a sweeper
    // holds it), and tells whether it is still there under that name: false
    // when a sweeper removed it first. On a file system without locks it is
    // left unlocked, which no sweeper there can take either.
    bool hold (int fd, const std::string& path);

    enum class Kind
    {
        files,     // regular files
        folders    // folders owned by this user, removed with all they hold
    };

    // Whether `name` is `prefix`, six letters or digits (what mkstemp and
    // mkdtemp put in place of their XXXXXX), then `suffix`: a name such a
    // writer made, and nothing else.
    bool isMadeName (const char* name, const char* prefix, const char* suffix);

    // Removes from `folder` the entries of `kind` whose name `ours` accepts
    // and whose lock no one holds. Never follows a symbolic link, neither for
    // an entry nor inside a folder it removes. Returns how many went.
    int sweep (const std::string& folder, Kind kind, const std::function<bool (const char* name)>& ours);
}
