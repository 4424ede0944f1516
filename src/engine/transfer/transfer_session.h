#pragma once
// The connections and TLS sessions every transfer of this process shares. A download's tries,
// a repair's or an update's pieces and the start's update question go to the same server one
// after the other: each new transfer takes up a connection an earlier one left open (and, where
// it must connect again, resumes the TLS session), so an update of a few hundred files costs
// one connection and handshake, not one per file.

namespace vireth {

// Lets the libcurl transfer `handle` (a CURL*) share this process's connection cache, TLS
// sessions and name lookups. Safe from any thread; the shared state lives until the process
// ends, outliving every transfer.
void share_transfer_state(void* handle);

}  // namespace vireth
