#include "app/click_handlers.h"

// PLACEHOLDERS, to be filled by later work: the modification run, the restore and the
// folder selection are not written yet, so a click does nothing for now.

void onStartClicked(WindowControls& window) {
    (void)window;  // to be filled: the modification run
}

void onRestoreClicked(WindowControls& window) {
    (void)window;  // to be filled: restore from the backup
}

void onBrowseClicked(WindowControls& window) {
    (void)window;  // to be filled: game folder selection and first backup
}
