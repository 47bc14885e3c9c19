// The pictures of the main window's toolbar and of the buttons that carry an
// icon, drawn in code so the program needs no image files beside it.
#pragma once

#include "image/pix.h"

namespace quarvelin {

// 22 x 22, transparent around the subject.
Pix icon_open();        // a blue folder with a sheet of paper
Pix icon_save();        // a floppy disk
Pix icon_save_as();     // a floppy disk with a pencil
Pix icon_drf();         // a histogram of green, yellow and red bars on a blue centre line
Pix icon_subtitles();   // a letter A on a white key
Pix icon_preferences(); // a crossed screwdriver and wrench

// 16 x 16.
Pix icon_abort();  // a red X
Pix icon_close();  // a grey X on a window
Pix icon_ok();     // a green tick
Pix icon_add();     // a green plus
Pix icon_delete();  // a red minus
Pix icon_restore(); // a blue arrow turning back
Pix icon_left();   // a green arrow pointing left
Pix icon_right();  // a green arrow pointing right
Pix icon_goto();   // a curved blue arrow

// 128 x 128: the program's logo, a magnifying glass over a film strip.
Pix icon_logo();

}  // namespace quarvelin
