#pragma once

// How the command line ends when it is interrupted: as the signal would end it, so that the
// shell sees the usual status (130 for SIGINT, 143 for SIGTERM, 129 for SIGHUP, 141 for SIGPIPE),
// but only after removing every temporary file and folder it made (files::endTemporaries). The
// outputs already in place stay; those still being written keep their old files.
namespace ksynth::cli {

// Sets this up for the rest of the process. Call it once, before any other thread starts:
// SIGINT, SIGTERM and SIGHUP are blocked in this thread, and so in every thread it starts, and a
// thread of its own waits for them. A reader of standard output that stops reading ends the
// process the same way, as SIGPIPE: std::cout writes through a buffer of its own from here on,
// which takes the broken pipe for the signal. A signal that the process was started with
// ignored stays ignored (nohup, a background job of a shell), and a broken pipe under an ignored
// SIGPIPE is a failed write.
void endCleanlyWhenInterrupted();

// `status`, once no interruption is waiting: a signal that came before the command was done, but
// that the waiting thread had not yet taken, ends the process as the signal would (after the
// temporaries are removed), instead of being lost as the process exits with `status`. Call it
// on the main thread as the last thing before the command returns its status. Without
// endCleanlyWhenInterrupted, `status` at once.
int statusUnlessInterrupted(int status);

}  // namespace ksynth::cli
