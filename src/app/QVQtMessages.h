// Qt's own messages (what its font, image and platform code warn about) go to
// the program's debug log instead of the user's terminal; a fatal one is
// still printed before the program ends.
#pragma once

namespace qv {

// Installs the program's message handler for Qt; call it first in main.
void qv_routeQtMessagesToLog();

} // namespace qv
