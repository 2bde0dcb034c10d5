#pragma once

#include <cstddef>

// Every limit pelorind puts on what a client may send or make it hold, in one
// place; server/PROTOCOL.md lists them. The ones an operator may change have
// a command-line option and take their default from here.
namespace pelorind::limits {

// Request frames. The largest real request is IL06 deleting the most interest
// items one request may name (2000 identifiers of up to 19 digits and a blank
// each, about 40 KB enciphered); every other request is far smaller.
inline constexpr int kMaxRequestBytes = 64 * 1024;

// A request payload grows as its bytes arrive, never ahead of them by more
// than this: an announced length costs nothing until it is sent. Every
// normal request fits in one chunk.
inline constexpr std::size_t kRequestChunkBytes = 4 * 1024;

// What all connections together may hold of requests beyond their first
// chunk, until they are handled. A connection that would go beyond it waits
// (within its frame time-out) until others have been handled; the first
// chunks are bounded by the connection limit (4096 x 4 KiB = 16 MiB).
inline constexpr std::size_t kMaxBufferedRequestBytes = 32 * 1024 * 1024;

// Replies of one connection queued for a peer that does not read. A
// connection reads its next request only once its replies are written, so
// one request's reply is all it can pile up; beyond this the connection is
// closed.
inline constexpr std::size_t kMaxQueuedReplyBytes = 16 * 1024 * 1024;

// Open connections, in all and from one client address.
inline constexpr int kMaxConnections = 4096;
inline constexpr int kMaxConnectionsPerAddress = 256;

// A search keyword as sent (the field, before normalising). A keyword of the
// longest allowed length is 40 bytes; this leaves room for blanks.
inline constexpr std::size_t kMaxKeywordFieldBytes = 256;
// The normalised keyword (words joined by one blank), in UTF-16 units.
inline constexpr std::size_t kMinKeywordLength = 2;
inline constexpr std::size_t kMaxKeywordLength = 20;

// Password hashing (argon2id, 64 MiB each) runs on half the cores (at least
// one thread) with this many requests waiting at most; a login, join or
// account change beyond that is answered at once with a time-limit error
// (the client shows a delay, never a wrong password). Together at most
// threads + queue of the request handlers wait for hashing; the others stay
// free for searches.
inline constexpr std::size_t kPasswordHashQueue = 4;

} // namespace pelorind::limits
