#pragma once

// Sends standard output to /dev/null: the converter reports every block,
// and printing it for each of millions of inputs would only slow the fuzzer.
// Standard error stays, since the sanitizers and the fuzzer report there.
void quietStdout();
