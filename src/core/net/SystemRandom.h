#pragma once

#include <cstddef>

namespace pelorin::net {

// Fills out with unpredictable bytes from the operating system. Keeps no
// user-space state, so any number of threads may call it at once. False when
// the system could not give them.
bool SystemRandom(unsigned char* out, std::size_t size);

// Has callback run in the child of every later fork(), where the system has
// one; elsewhere nothing happens.
void AfterForkInChild(void (*callback)());

} // namespace pelorin::net
