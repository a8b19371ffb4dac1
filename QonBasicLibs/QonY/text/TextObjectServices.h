// The text, GDI and calendar entries of the drawing objects' services table.
#pragma once

// Fills the text, GDI and calendar entries into the table in force, keeping
// every other entry (the image elements' among them). The program's start-up
// calls it once, after the image elements installed theirs.
void QonYInstallTextObjectServices();
