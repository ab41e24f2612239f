#pragma once

// The one network access manager that every image of every message loads through. A manager
// keeps a thread of its own for its connections: one per image would mean a thread per image of
// a long message. Main thread only; it goes with the other shared instances.

class QNetworkAccessManager;

namespace MessageImageNetwork {

QNetworkAccessManager& shared();

} // namespace MessageImageNetwork
