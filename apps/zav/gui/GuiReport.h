// GuiReport: the desktop host's test mode. With ZAV_GUI_REPORT_DIR set, a file
// "request" written in that directory (holding a name) makes the host describe every
// window it shows: NAME.txt lists each window's title and texts, whether its font has
// the "é" glyph and the controls whose text is cut, and NAME.png is a picture of the
// active window as the program draws it. Tests driving the host with real input use it.
#pragma once

namespace GuiReport {

void StartIfAsked();

}  // namespace GuiReport
