/*
 * Defines raise_fatal, which throws TFatalError carrying the message.
 */
#include "dgdh/fatal.h"

namespace NearestNeighbour {

void raise_fatal(const std::string& message) { throw TFatalError(message); }

}  // namespace NearestNeighbour
