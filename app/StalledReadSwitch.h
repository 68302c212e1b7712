#pragma once

// For the running-program tests only: TAVRELDAW_QA_STALLED_FILE names a file
// (by its name alone) whose every read through the checked door holds its
// thread for good, as a file behind a network share that stopped answering
// does. Unset (every player's case), nothing is installed.
//
// Threads: call once on the message thread at start, before anything reads.
namespace stalledreadswitch
{
void installFromEnvironment();
}
